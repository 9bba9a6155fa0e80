# Zip extraction, sourced by bench/run: archives made once by Info-ZIP's zip: a zip of one flat
# 1 GiB package (random bytes), stored and deflated, as users' downloads are; and from
# makefiles.py a ~1 GiB archive of ~5,000 mixed files, one of 20,000 small files, one of four
# large files making 1 GiB. Each is extracted by the launcher's Unzipper, by `unzip -q` and by
# `bsdtar -xf`, into a fresh folder (made before every run, outside the timing); the flat
# package's zips also go through the launcher's user-side unpack, which reads their directory,
# and through root's extraction by the simulated Mac's ditto.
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
# The shape users have: a zip of one flat package (its payload already compressed, so random
# bytes), as Finder's Compress or ditto makes it, stored and deflated.
unzip_make_flat() { # unzip_make_flat NAME ZIP_LEVEL
  local archive="$unzip_data/$1.zip"
  [ -f "$archive" ] && return
  rm -rf "$unzip_data/source"
  mkdir -p "$unzip_data/source"
  head -c 1073741824 /dev/urandom >"$unzip_data/source/Orlumo Depot.pkg"
  (cd "$unzip_data/source" && zip -q "-$2" "$archive" "Orlumo Depot.pkg")
  rm -rf "$unzip_data/source"
}
mkdir -p "$unzip_data"
unzip_make_flat flat-stored-1g 0
unzip_make_flat flat-deflated-1g 6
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
# What a run does with such a download now: the launcher reads the archive's directory to
# choose the item (ZipDMGUnpacker's zip route, nothing extracted), and root extracts its own
# copy with ditto; bsdtar extracts it all.
for kind in stored deflated; do
  PREPARE="$unzip_prepare" figure \
    "the launcher's user-side unpack of a zip of one flat 1 GiB package ($kind) vs bsdtar -xf" \
    "≤ 1.0" -- "$build/bench/unzip/bench_unpack" "$unzip_data/flat-$kind-1g.zip" -- \
    bsdtar -xf "$unzip_data/flat-$kind-1g.zip" -C "$unzip_out"
done
# Root's own extraction of its copy, with the simulated Mac's ditto (Python's zipfile, the
# CRC checked; on a Mac the system's ditto does it).
for kind in stored deflated; do
  PREPARE="$unzip_prepare" figure \
    "root's extraction of a zip of one flat 1 GiB package ($kind), the ditto stand-in, vs bsdtar -xf" \
    "≤ 1.0" -- env ORLUMO_DEMO_MACHINE="$unzip_data/machine" \
    "$demo_build/tools/macos-root/usr/bin/ditto" -x -k "$unzip_data/flat-$kind-1g.zip" "$unzip_out" -- \
    bsdtar -xf "$unzip_data/flat-$kind-1g.zip" -C "$unzip_out"
done
# The launcher's own full extraction, which a run no longer does on such a download (the fuzz
# target and the rows below still use it).
for kind in stored deflated; do
  unzip_figure "zip of one flat 1 GiB package ($kind), the launcher's extraction, vs bsdtar -xf" \
    "flat-$kind-1g" "≤ 1.0" bsdtar -xf "$unzip_data/flat-$kind-1g.zip" -C "$unzip_out"
done
# The older rows: a folder of 5,000 files is a bundle-style package, which the launcher refuses;
# they still show the extraction workers at work on many files.
unzip_figure "zip extraction of 1 GiB (5,000 mixed files) vs bsdtar -xf" payload-1g "$unzip_goal" \
  bsdtar -xf "$unzip_data/payload-1g.zip" -C "$unzip_out"
unzip_figure "zip extraction of 1 GiB (5,000 mixed files) vs unzip -q" payload-1g "≤ 1.0" \
  unzip -q -o "$unzip_data/payload-1g.zip" -d "$unzip_out"
unzip_figure "zip extraction of 20,000 small files vs bsdtar -xf" small-files "reference only" \
  bsdtar -xf "$unzip_data/small-files.zip" -C "$unzip_out"
unzip_figure "zip extraction of 4 large files (1 GiB) vs bsdtar -xf" large-files "reference only" \
  bsdtar -xf "$unzip_data/large-files.zip" -C "$unzip_out"
