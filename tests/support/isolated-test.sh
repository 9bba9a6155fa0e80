#!/bin/sh
# isolated-test.sh COMMAND...: runs one test in network and mount namespaces of its own, with a
# loopback interface of its own and a private /tmp. A test that needs a fixed port (the demo
# depot's web site and helper daemon) or a fixed name in /tmp (the Depot app's command channel,
# root's /tmp/OrlumoInstall.* folders) then meets no other test of this run and no test run of
# another checkout on this machine, so such tests run side by side instead of one at a time. The
# build chooses this wrapper only where the namespaces can be made (as root); elsewhere such tests
# take a lock instead.
#
# A checkout may itself lie below /tmp (a clone made there): the folders below /tmp that the test
# runs from (its executable, its working folder, this script's checkout) are bound back into the
# private /tmp at the same paths.
keep=""
for path in "$1" "$PWD" "$(cd "$(dirname "$0")" && pwd)"; do
  case "$path" in
    /tmp/*)
      top="${path#/tmp/}"
      keep="$keep /tmp/${top%%/*}"
      ;;
  esac
done
exec unshare --net --mount sh -c '
  keep="$1"
  shift
  ip link set lo up || exit 1
  hold=""
  if [ -n "$keep" ]; then
    hold=$(mktemp -d /run/orlumo-isolated-test.XXXXXX) || exit 1
    mount --rbind /tmp "$hold" || exit 1
  fi
  mount -t tmpfs -o mode=1777 orlumo-test-tmp /tmp || exit 1
  # An X server compiles its keymap into /var/lib/xkb under a name made of its display number,
  # which is the same (:0) in every namespace: servers of tests side by side would overwrite
  # each other'"'"'s file and fail to start ("Failed to compile keymap"). Each gets its own.
  if [ -d /var/lib/xkb ]; then
    mount -t tmpfs -o mode=755 orlumo-test-xkb /var/lib/xkb || exit 1
  fi
  for folder in $keep; do
    [ -d "$folder" ] && continue
    mkdir "$folder" && mount --rbind "$hold/${folder#/tmp/}" "$folder" || exit 1
  done
  if [ -n "$hold" ]; then
    umount -l "$hold" && rmdir "$hold"
  fi
  exec "$@"' isolated-test "$keep" "$@"
