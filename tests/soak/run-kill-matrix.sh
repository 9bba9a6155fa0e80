#!/bin/sh
# The kill matrix: the built launcher stopped at each step of a run, then a normal run that must
# install, exit 0 and leave no file in the download folder, no attached image and no root-side
# folder (see tests/e2e/tst_killedrun.cpp and tests/soak/README.md). Steps: half the download,
# the archive unpacked or the image attached while the Depot app is asked to quit, the
# administrator command running; for a zip archive and a disk image each. Actions: SIGKILL of
# the launcher; SIGKILL of the launcher and its administrator command (a power loss); the
# download folder's own volume (a tmpfs) filled at that step; and, in a private mount namespace
# whose /tmp is a small tmpfs, /tmp filled at that step. Each series runs under the machine-wide
# demo-depot lock, in a mount namespace of its own. Needs root for the mounts; the rows that
# cannot mount are skipped.
#
#   tests/soak/run-kill-matrix.sh [build folder]     (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
status=0
out=$(mktemp)
run() {
    rc=0
    flock /tmp/orlumo-test-lock-demo-depot "$@" >"$out" 2>&1 || rc=$?
    grep -E "^(PASS|FAIL|SKIP|QINFO|Totals)|Loc:" "$out" || true
    return $rc
}
# A short name: the homes the test makes below it nest two temporary folders deep, and the
# simulated Depot app's command channel, a Unix socket in the innermost one, must fit in the
# 108 bytes of a socket address (104 on macOS). Under a longer name the app could not listen
# ("QLocalServer::listen: Unknown error 22", EINVAL) and never came up in any /tmp row.
work=$(mktemp -d /var/tmp/okm.XXXXXX)
trap 'rm -rf "$work" "$out"' EXIT
if ! unshare -m true 2>/dev/null; then
    echo "Kill matrix: SIGKILL and a full download volume at each step"
    echo "SKIP   : the rows that kill the administrator command too, and the /tmp rows" \
        "(no private mount namespace here)"
    ORLUMO_KILL_MATRIX=all run env QT_QPA_PLATFORM=offscreen \
        "$build/tests/tst_e2e" E2eKilledRun killedAtAStepThenANormalRun || status=1
    exit $status
fi
# Each series runs in a private mount namespace whose /tmp is a tmpfs of its own, so the
# root-side folders there are this run's: the test finds the administrator command's shell by
# its folder, and checks that none is left. The X server's socket lives there too.
echo "Kill matrix: SIGKILL (of the launcher, and of it with its administrator command) and a" \
    "full download volume at each step"
run unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs -o mode=1777 tmpfs /tmp &&
    exec env QT_QPA_PLATFORM=offscreen ORLUMO_KILL_MATRIX=all \
    "$0/tests/tst_e2e" E2eKilledRun killedAtAStepThenANormalRun' "$build" || status=1
echo "Kill matrix: a full /tmp at each step (private mount namespace)"
# The test's HOME and the demo depot's run folder live outside /tmp, which the namespace
# replaces with a 160 MB tmpfs of its own: root's copy of the package is what fills it. They
# get a tmpfs of their own too, so that the state of the disk below /var/tmp plays no part.
run unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs -o size=160m,mode=1777 tmpfs /tmp &&
    mount -t tmpfs -o mode=700 tmpfs "$0" &&
    exec env TMPDIR="$0" QT_QPA_PLATFORM=offscreen ORLUMO_KILL_MATRIX=all \
    ORLUMO_KILL_MATRIX_TMP=1 "$1/tests/tst_e2e" E2eKilledRun killedAtAStepThenANormalRun' \
    "$work" "$build" || status=1
exit $status
