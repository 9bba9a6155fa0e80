# Sourced by bench/run. Start-up: process start to the window painted once, offscreen; the
# launcher's own entry against a Qt Widgets program that shows an empty window. The other rows
# are for reference only and take the difference apart: a window with a line of text has to
# load the font configuration, which the empty window never does; the "linked" programs are the
# same two windows loading every library the launcher links, without using any. Each run is
# short, so there are ten times as many.
# The figures before this one leave gigabytes of dirty pages; their writing back would fall
# into these short runs.
sync
startup_figure() {
  FIGURE_RUNS=$((runs * 10)) FIGURE_WARMUP=3 figure "$1" "$2" -- \
    "$build/bench/startup/bench_startup_$3" -- "$build/bench/startup/bench_startup_$4"
}
startup_figure "start-up vs empty Qt window" "≤ 1.5" launcher empty
startup_figure "start-up vs Qt window with a line of text" "reference only" launcher text
startup_figure "empty Qt window with the launcher's libraries vs without" "reference only" \
  empty_linked empty
startup_figure "Qt window with a line of text and the launcher's libraries vs empty Qt window" \
  "reference only" text_linked empty
startup_figure "start-up vs Qt window with a line of text and the launcher's libraries" \
  "reference only" launcher text_linked
