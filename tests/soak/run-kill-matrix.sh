#!/bin/sh
# The kill matrix: the built launcher stopped at each step of a run, then a normal run that must
# install, exit 0 and leave no file in the download folder, no attached image and no root-side
# folder (see tests/e2e/tst_killedrun.cpp and tests/soak/README.md). Steps: half the download,
# the archive unpacked or the image attached while the Depot app is asked to quit, the
# administrator command running; for a zip archive and a disk image each. Actions: SIGKILL; the
# download folder's own volume (a tmpfs) filled at that step; and, in a private mount namespace
# whose /tmp is a small tmpfs, /tmp filled at that step. Each series runs under the machine-wide
# demo-depot lock. Needs root for the mounts; the rows that cannot mount are skipped.
#
#   tests/soak/run-kill-matrix.sh [build folder]     (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
status=0
out=$(mktemp)
run() {
    rc=0
    flock /tmp/orlumo-test-lock-demo-depot "$@" >"$out" 2>&1 || rc=$?
    grep -E "^(PASS|FAIL|SKIP|Totals)|Loc:" "$out" || true
    return $rc
}
echo "Kill matrix: SIGKILL and a full download volume at each step"
ORLUMO_KILL_MATRIX=all run env QT_QPA_PLATFORM=offscreen \
    "$build/tests/tst_e2e" E2eKilledRun killedAtAStepThenANormalRun || status=1
echo "Kill matrix: a full /tmp at each step (private mount namespace)"
# The test's HOME and the demo depot's run folder live outside /tmp, which the namespace
# replaces with a 160 MB tmpfs of its own: root's copy of the package is what fills it.
work=$(mktemp -d /var/tmp/orlumo-kill-matrix-XXXXXX)
trap 'rm -rf "$work" "$out"' EXIT
if unshare -m true 2>/dev/null; then
    run unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs -o size=160m tmpfs /tmp &&
        exec env TMPDIR="$0" QT_QPA_PLATFORM=offscreen ORLUMO_KILL_MATRIX=all \
        ORLUMO_KILL_MATRIX_TMP=1 "$1/tests/tst_e2e" E2eKilledRun killedAtAStepThenANormalRun' \
        "$work" "$build" || status=1
else
    echo "SKIP   : no private mount namespace here"
fi
exit $status
