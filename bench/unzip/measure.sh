# Zip extraction, sourced by bench/run: archives made once by Info-ZIP's zip from makefiles.py
# (a ~1 GiB archive of ~5,000 mixed files, one of 20,000 small files, one of four large files
# making 1 GiB), extracted by the launcher's Unzipper, by `unzip -q` and by `bsdtar -xf`, each
# into a fresh folder (made before every run, outside the timing).
unzip_data="$data/unzip"
unzip_make() { # unzip_make NAME TOTAL_MIB KIND
  local archive="$unzip_data/$1.zip"
  [ -f "$archive" ] && return
  rm -rf "$unzip_data/source"
  mkdir -p "$unzip_data/source"
  python3 "$root/bench/unzip/makefiles.py" "$unzip_data/source" "$2" "$3"
  (cd "$unzip_data/source" && zip -q -r "$archive" Payload.pkg)
  rm -rf "$unzip_data/source"
}
unzip_make payload-1g 1024 mixed
unzip_make small-files 0 small
unzip_make large-files 1024 large
unzip_out="$unzip_data/Orlumo-out"
cleanups+=("rm -rf '$unzip_out'")
unzip_prepare="bash -c 'rm -rf \"$unzip_out\" && mkdir -p \"$unzip_out\"'"
unzip_figure() { # unzip_figure NAME ARCHIVE GOAL REFERENCE...
  local name="$1" archive="$unzip_data/$2.zip" goal="$3"
  shift 3
  PREPARE="$unzip_prepare" figure "$name" "$goal" -- \
    "$build/bench/unzip/bench_unzip" "$archive" "$unzip_out" -- "$@"
}
# The workers need cores to gain on bsdtar's one thread: on two, matching it is the goal.
unzip_goal="≤ 0.8"
[ "$(nproc)" -le 2 ] && unzip_goal="≤ 1.05"
unzip_figure "zip extraction of 1 GiB (5,000 mixed files) vs bsdtar -xf" payload-1g "$unzip_goal" \
  bsdtar -xf "$unzip_data/payload-1g.zip" -C "$unzip_out"
unzip_figure "zip extraction of 1 GiB (5,000 mixed files) vs unzip -q" payload-1g "≤ 1.0" \
  unzip -q -o "$unzip_data/payload-1g.zip" -d "$unzip_out"
unzip_figure "zip extraction of 20,000 small files vs bsdtar -xf" small-files "reference only" \
  bsdtar -xf "$unzip_data/small-files.zip" -C "$unzip_out"
unzip_figure "zip extraction of 4 large files (1 GiB) vs bsdtar -xf" large-files "reference only" \
  bsdtar -xf "$unzip_data/large-files.zip" -C "$unzip_out"
