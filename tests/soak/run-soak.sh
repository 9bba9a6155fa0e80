#!/bin/sh
# The long soak run: the whole launcher against a package server that picks faults at random,
# a few hundred runs (see tests/e2e/tst_soak.cpp and tests/soak/README.md), in chunks, each
# under the machine-wide demo-depot lock, so that other test runs get the fixed ports between
# chunks. Each run is bounded (240 s). The sums come last.
#
#   tests/soak/run-soak.sh [build folder]     (default: build)
#
# ORLUMO_SOAK_RUNS (default 300), ORLUMO_SOAK_CHUNK (runs per chunk, default 20),
# ORLUMO_SOAK_SEED (first chunk's seed, default: the time; chunk n takes seed + n) and
# ORLUMO_SOAK_STALLS (default 1: stalls allowed, 30 s each) choose the series.
set -eu
build=${1:-build}
total=${ORLUMO_SOAK_RUNS:-300}
chunk=${ORLUMO_SOAK_CHUNK:-20}
seed=${ORLUMO_SOAK_SEED:-$(date +%s)}
ORLUMO_SOAK_STALLS=${ORLUMO_SOAK_STALLS:-1}
export ORLUMO_SOAK_STALLS
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "Soak: $total runs in chunks of $chunk, first seed $seed, stalls $ORLUMO_SOAK_STALLS"
done_runs=0
failed=0
n=0
while [ "$done_runs" -lt "$total" ]; do
    runs=$chunk
    [ $((total - done_runs)) -lt "$runs" ] && runs=$((total - done_runs))
    ORLUMO_SOAK_RUNS=$runs ORLUMO_SOAK_SEED=$((seed + n)) \
        flock /tmp/orlumo-test-lock-demo-depot env QT_QPA_PLATFORM=offscreen \
        "$build/tests/tst_e2e" E2eSoak >"$log.chunk" 2>&1 || failed=$((failed + 1))
    grep -E "^QINFO|^FAIL|Soak " "$log.chunk" | sed 's/^QINFO *: *[^ ]* //' | tee -a "$log"
    rm -f "$log.chunk"
    done_runs=$((done_runs + runs))
    n=$((n + 1))
done
awk -v failed="$failed" '
/Soak figures:/ {
    for (i = 1; i <= NF; i++) {
        if ($i == "runs" && $(i+1) ~ /^[0-9]+,$/) runs += $(i+1)
        if ($i == "queued") faults += $(i+1)
        if ($i == "installed") installed += $(i+1)
        if ($i == "box") boxes += $(i+1)
        if ($i == "violations") violations += $(i+1)
        if ($i == "leftovers") leftovers += $(i+1)
        if ($i == "run" && $(i+1) + 0 > longest) longest = $(i+1) + 0
    }
}
END {
    printf "Soak total: runs %d, faults queued %d, installed %d, error box %d, violations %d, runs with leftovers %d, longest run %d ms, failed chunks %d\n", runs, faults, installed, boxes, violations, leftovers, longest, failed
}' "$log"
[ "$failed" -eq 0 ]
