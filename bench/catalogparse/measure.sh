# Sourced by bench/run: the one-time catalogue parse as a run does it, in a fresh process with no
# icon registered yet: fromJson + parseORL (no tool runs) of 300, 3,000 and 30,000 entries
# against QJsonDocument::fromJson of the same bytes in another fresh process, the two alternated
# run by run. Each process times its own work (TIME line), so the process start-up is not in
# the ratio. Then the growth from 3,000 to 30,000 entries, the two alternated in the same way,
# and a check that reading each entry's start once gives the log and the map of the
# entry-by-product walk.
# The extraction figures before this one leave a gigabyte of dirty pages; their writing back
# would fall into these runs, and on ours, which touches more fresh memory, more than on fromJson.
sync
catalogparse="$build/bench/catalogparse/bench_catalogparse"
for products in 100 1000 10000; do
  [ -f "$data/catalogue-$products.json" ] ||
    "$catalogparse" write "$products" "$data/catalogue-$products.json"
done
for products in 100 1000; do
  "$catalogparse" check "$data/catalogue-$products.json" >&2 || exit 1
done
declare -A catalogparse_entries=([100]=300 [1000]=3,000 [10000]=30,000)
for products in 100 1000 10000; do
  entries=${catalogparse_entries[$products]}
  goal="reference only"
  [ "$products" = 1000 ] && goal="≤ 3"
  INNER=1 figure \
    "one-time catalogue parse, $entries entries, fresh process (fromJson + parseORL) vs fromJson" \
    "$goal" -- "$catalogparse" parse "$data/catalogue-$products.json" -- \
    "$catalogparse" fromjson "$data/catalogue-$products.json"
done
# The growth alternates the two sizes run by run, as ours and a reference are, so that the
# machine's drift between two separate figures does not pass for growth.
INNER=1 figure "one-time catalogue parse, 30,000 vs 3,000 entries" "≤ 12" -- \
  "$catalogparse" parse "$data/catalogue-10000.json" -- \
  "$catalogparse" parse "$data/catalogue-1000.json"
