#!/usr/bin/env bash
# One whole run of the launcher: ours.sh LAUNCHER HOME. "-silent" in a fresh HOME (a fresh
# simulated Mac without the Depot app), from the start of the process to its exit, which comes
# right after it opened the Depot app. A run that does not end with exit status 0 fails the
# benchmark.
set -euo pipefail
HOME="$2" exec "$1" -silent
