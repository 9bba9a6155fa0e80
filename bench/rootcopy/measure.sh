# Sourced by bench/run. Root's copy and check of a 1 GiB package, as the administrator command
# does them (bench_rootcopy: root's own folder in /tmp, the copy under its limits, its type and
# size checked, its SHA-256), against the fastest digest tool that ships with macOS run alone on
# the same file, `openssl dgst -sha256` (`shasum` is a Perl script, about three times slower).
# The file is in the page cache, as a download that has just been written is.
#
# On this machine's volume (ext4, which cannot clone) the copy moves every byte. On a Mac the
# command's `cp -c` clones the file where the volume can (APFS, the download and /tmp on the
# data volume), and GNU cp 9 clones by default where the volume can: the second row puts the
# file and /tmp on an XFS volume with reflinks (a loop device; root only, skipped otherwise),
# the nearest this machine comes to the Mac's case.
rootcopy="$data/rootcopy"
mkdir -p "$rootcopy"
[ -f "$data/1g.bin" ] || head -c 1073741824 /dev/urandom >"$data/1g.bin"
rootcopy_sha=$(openssl dgst -sha256 -r "$data/1g.bin" | cut -d' ' -f1)
cat "$data/1g.bin" >/dev/null
INNER=1 figure "root's copy and check of a 1 GiB package (this volume, copied) vs openssl dgst alone" \
  "reference only" -- "$build/bench/rootcopy/bench_rootcopy" "$data/1g.bin" "$rootcopy_sha" -- \
  bash -c 'TIMEFORMAT="TIME %R"; { time openssl dgst -sha256 "$1" >/dev/null; } 2>&1' _ "$data/1g.bin"
if [ "$(id -u)" = 0 ] && command -v mkfs.xfs >/dev/null; then
  rootcopy_mount="$rootcopy/xfs"
  rootcopy_image="$rootcopy/xfs.img"
  mkdir -p "$rootcopy_mount"
  rm -f "$rootcopy_image"
  truncate -s 3G "$rootcopy_image"
  if mkfs.xfs -q -f -m reflink=1 "$rootcopy_image" && mount -o loop "$rootcopy_image" "$rootcopy_mount"; then
    cleanups+=("umount '$rootcopy_mount'; rm -f '$rootcopy_image'")
    # A loop device reads its image through the page cache of the volume below, so a clone's
    # "cold" bytes would come from memory or from the disk as that cache happens to hold them:
    # with direct I/O each read goes to the disk, as a Mac's reads of a fresh clone do.
    losetup --direct-io=on "$(findmnt -n -o SOURCE "$rootcopy_mount")" || true
    mkdir -p "$rootcopy_mount/tmp"
    chmod 1777 "$rootcopy_mount/tmp"
    cp "$data/1g.bin" "$rootcopy_mount/package.pkg"
    sync
    # The command's folder is in /tmp: in a mount namespace of its own, /tmp is the XFS one.
    rootcopy_private=(unshare -m --propagation private bash -c
      'mount --bind "$0/tmp" /tmp && exec "$@"' "$rootcopy_mount")
    INNER=1 figure "root's copy and check of a 1 GiB package (a volume that clones) vs openssl dgst alone" \
      "≤ 1.1" -- "${rootcopy_private[@]}" "$build/bench/rootcopy/bench_rootcopy" \
      "$rootcopy_mount/package.pkg" "$rootcopy_sha" -- \
      bash -c 'TIMEFORMAT="TIME %R"; { time openssl dgst -sha256 "$1" >/dev/null; } 2>&1' _ \
      "$rootcopy_mount/package.pkg"
    # A download that has just arrived still has its pages in memory only, and a clone must
    # write them to the disk first: the file written anew before every run (outside the time).
    PREPARE="cp '$data/1g.bin' '$rootcopy_mount/package.pkg'" INNER=1 figure \
      "root's copy and check of a 1 GiB package just written (a volume that clones) vs openssl dgst alone" \
      "reference only" -- "${rootcopy_private[@]}" "$build/bench/rootcopy/bench_rootcopy" \
      "$rootcopy_mount/package.pkg" "$rootcopy_sha" -- \
      bash -c 'TIMEFORMAT="TIME %R"; { time openssl dgst -sha256 "$1" >/dev/null; } 2>&1' _ \
      "$rootcopy_mount/package.pkg"
  fi
fi
