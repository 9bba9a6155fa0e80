# Sourced by bench/run: the catalogue parse against QJsonDocument::fromJson of the same bytes,
# both timed inside one process (median of the runs), for the typical and the stress catalogue.
for size in typical stress; do
  echo "== catalogue parse ($size) vs QJsonDocument::fromJson" >&2
  out="$("$build/bench/catalogparse/bench_catalogparse" "$size")" || { echo "$out" >&2; exit 1; }
  echo "$out" >&2
  read -r parse json whole < <(sed -n 's/^RESULT //p' <<<"$out")
  mem=$(peak_kib "$build/bench/catalogparse/bench_catalogparse" "$size" 1)
  rows+=("| catalogue parse, $size (fromJson + parseORL, no tool runs) vs fromJson | $(awk -v t="$whole" 'BEGIN {printf "%.4f", t}') s | $(awk -v t="$json" 'BEGIN {printf "%.4f", t}') s | **$(awk -v a="$whole" -v b="$json" 'BEGIN {printf "%.2f", a / b}')** | ≤ 10 | $((mem / 1024)) MiB | (same process) |")
done
