# Sourced by bench/run: the catalogue parse against QJsonDocument::fromJson of the same bytes,
# both timed inside one process (median of the runs), for the typical and the stress catalogue.
# The peaks are of one run each: the whole parse, and fromJson alone of the same catalogue.
catalogparse="$build/bench/catalogparse/bench_catalogparse"
for size in typical stress; do
  echo "== catalogue parse ($size) vs QJsonDocument::fromJson" >&2
  out="$("$catalogparse" "$size")" || { echo "$out" >&2; exit 1; }
  echo "$out" >&2
  read -r parse json whole < <(sed -n 's/^RESULT //p' <<<"$out")
  row "catalogue parse, $size (fromJson + parseORL, no tool runs) vs fromJson" "$whole" "$json" "≤ 10" \
    "$(peak_kib "$catalogparse" "$size" 1)" "$(peak_kib "$catalogparse" "$size" 1 fromjson)"
done
