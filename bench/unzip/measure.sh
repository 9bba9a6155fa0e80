# Zip extraction, sourced by bench/run: a ~1 GiB archive of ~5,000 mixed files made by Info-ZIP's
# zip, extracted by the launcher's Unzipper, by `unzip -q` and by `bsdtar -xf`, each into a
# fresh folder (made before every run, outside the timing; hyperfine runs without a shell).
unzip_data="$data/unzip"
unzip_archive="$unzip_data/payload-1g.zip"
if [ ! -f "$unzip_archive" ]; then
  rm -rf "$unzip_data/source"
  mkdir -p "$unzip_data/source"
  python3 "$root/bench/unzip/makefiles.py" "$unzip_data/source"
  (cd "$unzip_data/source" && zip -q -r "$unzip_archive" Payload.pkg)
  rm -rf "$unzip_data/source"
fi
unzip_out="$unzip_data/Orlumo-out"
cleanups+=("rm -rf '$unzip_out'")

PREPARE="bash -c 'rm -rf \"$unzip_out\" && mkdir -p \"$unzip_out\"'" \
  figure "zip extraction of 1 GiB vs unzip -q" "≤ 1.0" -- \
  "$build/bench/unzip/bench_unzip" "$unzip_archive" "$unzip_out" -- \
  unzip -q -o "$unzip_archive" -d "$unzip_out"
PREPARE="bash -c 'rm -rf \"$unzip_out\" && mkdir -p \"$unzip_out\"'" \
  figure "zip extraction of 1 GiB vs bsdtar -xf" "reference only" -- \
  "$build/bench/unzip/bench_unzip" "$unzip_archive" "$unzip_out" -- \
  bsdtar -xf "$unzip_archive" -C "$unzip_out"
