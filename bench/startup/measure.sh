# Sourced by bench/run. Start-up: process start to the window painted once, offscreen; the
# launcher's own entry, its catalogue request held open by a stand-in for the web site (as in a
# start with a network; a refused request would add the error box), against a Qt Widgets
# program that shows an empty window. Then the first
# catalogue request and the idle cost of the waiting window. The other rows
# are for reference only and take the difference apart: a window with a line of text has to
# load the font configuration, which the empty window never does; the "linked" programs are the
# same two windows loading every library the launcher links, without using any. Each run is
# short, so there are ten times as many.
# The figures before this one leave gigabytes of dirty pages; their writing back would fall
# into these short runs.
sync
# Each run ends at once, without its tear-down, and so leaves its run lock behind: the next one
# would take over a dead launcher's lock (a second lock file written through to the disk, about a
# millisecond), which a start after a normal end never meets. The lock goes before every run,
# outside the timing.
run_lock="$HOME/.local/share/Orlumo/Orlumo Depot Launcher/Depot/.lock"
startup_figure() {
  PREPARE="rm -f '$run_lock'" FIGURE_RUNS=$((runs * 10)) FIGURE_WARMUP=3 figure "$1" "$2" -- \
    "$build/bench/startup/bench_startup_$3" -- "$build/bench/startup/bench_startup_$4"
}
# The first goal, kept for reference: an empty window never loads the font configuration.
startup_figure "start-up vs empty Qt window" "reference only" launcher empty
startup_figure "start-up vs a plain Qt window with a line of text (no launcher libraries)" "≤ 1.25" \
  launcher text
startup_figure "empty Qt window with the launcher's libraries vs without" "reference only" \
  empty_linked empty
startup_figure "Qt window with a line of text and the launcher's libraries vs empty Qt window" \
  "reference only" text_linked empty
startup_figure "start-up vs Qt window with a line of text and the launcher's libraries" \
  "≤ 1.2" launcher text_linked

# Process start to the first catalogue request on the wire: through the TLS handshake with a
# loopback stand-in for the web site (the demo depot's certificate; the launcher trusts its CA in
# place of the system's roots), until the request's header has arrived; against the same
# launcher until its window is painted. Then, for reference, the same until the request's
# connection arrives, before any TLS.
PREPARE="rm -f '$run_lock'" FIGURE_RUNS=$((runs * 10)) FIGURE_WARMUP=3 figure \
  "first catalogue request on the wire (after the TLS handshake) vs the window shown" "≤ 1.5" -- \
  "$build/bench/startup/bench_first_request" tls "$demo_build/demo-depot/ca.pem" \
  "$demo_build/demo-depot/server.pem" "$demo_build/demo-depot/server.key" -- \
  "$build/bench/startup/bench_startup_launcher"
PREPARE="rm -f '$run_lock'" FIGURE_RUNS=$((runs * 10)) FIGURE_WARMUP=3 figure \
  "first catalogue request's connection (before TLS) vs the window shown" "reference only" -- \
  "$build/bench/startup/bench_first_request" -- "$build/bench/startup/bench_startup_launcher"

# Idle: the launcher's window waiting for a catalogue that never comes, against the window with
# a line of text built with the launcher's libraries, 10 s each after 3 s to settle.
echo "== idle window" >&2
read -r idle_ours idle_ref idle_ours_cpu idle_ref_cpu < <(
  python3 "$root/bench/idle.py" --runs 2 -- "$build/bench/startup/bench_first_request" wait -- \
    "$build/bench/startup/bench_startup_text_linked" stay | sed -n 's/^RESULT //p')
idle_more=$(awk -v a="$idle_ours" -v b="$idle_ref" 'BEGIN {print a - b}')
rows+=("| idle window over 10 s: wake-ups (CPU time) vs a window with a line of text | $idle_ours ($idle_ours_cpu s) | $idle_ref ($idle_ref_cpu s) | **$idle_more more** | ≤ 0 more | $(meets "$idle_more" "≤ 0") | — | — |")
