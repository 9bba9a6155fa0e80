# Sourced by bench/run. Start-up: process start to the window painted once, offscreen; the
# launcher's own entry against a Qt Widgets program that shows an empty window, and, for
# reference only, one that shows a line of text (the font configuration it has to load is
# what separates the two). Each run is short, so there are ten times as many.
FIGURE_RUNS=$((runs * 10)) FIGURE_WARMUP=3 figure "start-up vs empty Qt window" "≤ 1.5" -- \
  "$build/bench/startup/bench_startup_launcher" -- "$build/bench/startup/bench_startup_empty"
FIGURE_RUNS=$((runs * 10)) FIGURE_WARMUP=3 figure "start-up vs Qt window with a line of text" \
  "reference only" -- \
  "$build/bench/startup/bench_startup_launcher" -- "$build/bench/startup/bench_startup_text"
