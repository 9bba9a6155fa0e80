# Sourced by bench/run. The whole run users wait for: the launcher started with "-silent" until
# it opened the Depot app, against the demo depot over HTTPS (nginx, the demo CA) at full speed
# and the simulated Mac, for a zip of one flat package (stored, random bytes, as Finder's
# Compress makes of a package) of 256 MiB and 1 GiB. The references on the same files: the by-hand
# script (curl -o, shasum -a 256, bsdtar -xf, installer, open) and the floor (the bare transfer
# and the installer alone). Each run gets a fresh HOME, so every run installs, and the Depot app
# the last run opened is stopped before the next.
#
# The launcher is the release build with the demo depot's settings (bench/run's demo_build). The
# demo depot's ports are fixed: the benchmark holds the lock the end-to-end tests take for them.
wholerun_build="$demo_build"
wholerun="$data/wholerun"
wholerun_tools="$wholerun_build/tools/macos-root"
wholerun_ca="$wholerun_build/demo-depot/ca.pem"
mkdir -p "$wholerun"
exec {wholerun_lock}>/tmp/orlumo-test-lock-demo-depot
flock "$wholerun_lock"
wholerun_depot() { ORLUMO_DEMO_RUN="$wholerun/depot" "$wholerun_build/tools/orlumo-demo-depot" "$@"; }
cleanups+=("wholerun_depot stop >/dev/null 2>&1")
# Stops the Depot app a run opened (its pid in the simulated Mac of that HOME) and makes HOME anew
# below FOLDER.
wholerun_prepare_in() { # wholerun_prepare_in FOLDER
  echo "bash -c 'for h in \"$1\"/home-*; do p=\$(cat \"\$h/.orlumo-demo-machine/depot-app.pid\" 2>/dev/null) && kill \$p 2>/dev/null; done; sleep 0.2; rm -rf \"$1\"/home-* \"$1/work\"; mkdir -p \"$1/home-run\" \"$1/work\"; sync'"
}
wholerun_prepare=$(wholerun_prepare_in "$wholerun")
cleanups+=("$wholerun_prepare")
# The same runs on a volume that clones, as a Mac's data volume (APFS) does, where the
# administrator command's cp -c clones the download instead of copying it: GNU cp 9 clones by
# default where the volume can, so HOME, the working folder and /tmp go on an XFS volume with
# reflinks (a loop device; root only, skipped otherwise), /tmp bound over in a mount namespace
# of each run's own.
wholerun_clone=()
if [ "$(id -u)" = 0 ] && command -v mkfs.xfs >/dev/null; then
  wholerun_xfs="$data/wholerun-xfs"
  mkdir -p "$wholerun_xfs"
  rm -f "$data/wholerun-xfs.img"
  truncate -s 8G "$data/wholerun-xfs.img"
  if mkfs.xfs -q -f -m reflink=1 "$data/wholerun-xfs.img" &&
    mount -o loop "$data/wholerun-xfs.img" "$wholerun_xfs"; then
    cleanups+=("$(wholerun_prepare_in "$wholerun_xfs"); umount '$wholerun_xfs'; rm -f '$data/wholerun-xfs.img'")
    mkdir -p "$wholerun_xfs/tmp"
    chmod 1777 "$wholerun_xfs/tmp"
    wholerun_clone=(unshare -m --propagation private bash -c
      'mount --bind "$0/tmp" /tmp && exec "$@"' "$wholerun_xfs")
  fi
fi
breakdown_rows=()
# wholerun_breakdown FOLDER LABEL [WRAPPER...]: three runs with HOME below FOLDER, each step's
# median added to breakdown_rows.
wholerun_breakdown() {
  local folder="$1" label="$2" steps=()
  shift 2
  for _ in 1 2 3; do
    eval "$(wholerun_prepare_in "$folder")"
    : >"$wholerun/depot/times.log"
    wholerun_start=$(date +%s.%N)
    "$@" bash "$root/bench/wholerun/ours.sh" "$wholerun_build/orlumo-depot-launcher" \
      "$folder/home-run" >/dev/null 2>&1
    wholerun_end=$(date +%s.%N)
    steps+=("$(python3 "$root/bench/wholerun/breakdown.py" "$wholerun_start" "$wholerun_end" \
      "$wholerun/depot/times.log" "$folder/home-run/.orlumo-demo-machine/call-times.log")")
  done
  breakdown_rows+=("$(printf '%s\n' "${steps[@]}" | python3 -c '
import statistics, sys
runs = [dict(item.split("=") for item in line.split()[1:]) for line in sys.stdin if line.startswith("STEPS")]
names = list(runs[0])
print("| " + sys.argv[1] + " | " + " | ".join("%d" % statistics.median(float(r[n]) for r in runs) for n in names) + " |")
print("NAMES " + "|".join(n.replace("_", " ") for n in names))' "$label")")
}
declare -A wholerun_padding=([256m]=268435456 [1g]=1073741824)
declare -A wholerun_label=([256m]="256 MiB" [1g]="1 GiB")
for size in 256m 1g; do
  wholerun_depot start --package-padding "${wholerun_padding[$size]}" --no-daemon \
    --wait-for-ports 60 >/dev/null
  wholerun_url=$(python3 -c 'import json,sys; e=[x for x in json.load(open(sys.argv[1])) if x.get("os")=="MacOS" and "master" in x.get("depot_tags",[])][0]; print(e["download_url_set"][0], e["checksum_set"][0])' "$wholerun/depot/site/api/1/downloads")
  read -r wholerun_package_url wholerun_sha <<<"$wholerun_url"
  # The floor's installer runs on a package unpacked once, before the timing.
  rm -rf "$wholerun/unpacked" && mkdir -p "$wholerun/unpacked"
  bsdtar -xf "$wholerun/depot/site/downloads/$(basename "$wholerun_package_url")" -C "$wholerun/unpacked"
  PREPARE="$wholerun_prepare" figure \
    "whole run, start to the Depot app opened, ${wholerun_label[$size]} zip over HTTPS, vs curl + shasum + bsdtar + installer + open" \
    "≤ 0.8" -- \
    bash "$root/bench/wholerun/ours.sh" "$wholerun_build/orlumo-depot-launcher" "$wholerun/home-run" -- \
    env HOME="$wholerun/home-run" bash "$root/bench/wholerun/by_hand.sh" "$wholerun_tools" \
    "$wholerun_ca" "$wholerun_package_url" "$wholerun_sha" "$wholerun/work"
  PREPARE="$wholerun_prepare" figure \
    "whole run, ${wholerun_label[$size]}, vs the floor (bare transfer + installer)" "≤ 1.6" -- \
    bash "$root/bench/wholerun/ours.sh" "$wholerun_build/orlumo-depot-launcher" "$wholerun/home-run" -- \
    env HOME="$wholerun/home-run" bash "$root/bench/wholerun/floor.sh" "$wholerun_tools" \
    "$wholerun_ca" "$wholerun_package_url" "$wholerun/work" "$wholerun/unpacked/Orlumo Depot.pkg"
  if [ ${#wholerun_clone[@]} -gt 0 ]; then
    PREPARE=$(wholerun_prepare_in "$wholerun_xfs") figure \
      "whole run, ${wholerun_label[$size]}, on a volume that clones, vs curl + shasum + bsdtar + installer + open" \
      "≤ 0.8" -- "${wholerun_clone[@]}" \
      bash "$root/bench/wholerun/ours.sh" "$wholerun_build/orlumo-depot-launcher" "$wholerun_xfs/home-run" -- \
      "${wholerun_clone[@]}" env HOME="$wholerun_xfs/home-run" bash "$root/bench/wholerun/by_hand.sh" \
      "$wholerun_tools" "$wholerun_ca" "$wholerun_package_url" "$wholerun_sha" "$wholerun_xfs/work"
    PREPARE=$(wholerun_prepare_in "$wholerun_xfs") figure \
      "whole run, ${wholerun_label[$size]}, on a volume that clones, vs the floor (bare transfer + installer)" \
      "≤ 1.6" -- "${wholerun_clone[@]}" \
      bash "$root/bench/wholerun/ours.sh" "$wholerun_build/orlumo-depot-launcher" "$wholerun_xfs/home-run" -- \
      "${wholerun_clone[@]}" env HOME="$wholerun_xfs/home-run" bash "$root/bench/wholerun/floor.sh" \
      "$wholerun_tools" "$wholerun_ca" "$wholerun_package_url" "$wholerun_xfs/work" \
      "$wholerun/unpacked/Orlumo Depot.pkg"
  fi
  # The breakdown by step, from three more runs outside the timing: the median of each step,
  # on this machine's volume and on the one that clones.
  wholerun_breakdown "$wholerun" "${wholerun_label[$size]}"
  [ ${#wholerun_clone[@]} -eq 0 ] ||
    wholerun_breakdown "$wholerun_xfs" "${wholerun_label[$size]}, a volume that clones" \
      "${wholerun_clone[@]}"
  wholerun_depot stop >/dev/null 2>&1 || true
done
rm -rf "$wholerun/unpacked"
flock -u "$wholerun_lock"
# The breakdown goes below the table (bench/run prints the notes after it).
wholerun_names=$(printf '%s\n' "${breakdown_rows[@]}" | sed -n 's/^NAMES //p' | head -n 1)
notes+=("" "Whole run by step, in milliseconds (median of three runs outside the timing; from the demo depot's request times and the simulated Mac's tool calls):" ""
  "| package | ${wholerun_names//|/ | } |"
  "|---|$(printf '%s' "$wholerun_names" | tr -cd '|' | sed 's/|/---|/g')---|")
while IFS= read -r line; do
  notes+=("$line")
done < <(printf '%s\n' "${breakdown_rows[@]}" | grep '^| ')
