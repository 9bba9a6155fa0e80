#!/usr/bin/env bash
# The careful administrator's way, as a package manager would do it:
#   by_hand.sh TOOL_ROOT CA URL SHA256 FOLDER
# downloads the archive with curl, checks its SHA-256 with shasum, unpacks it with bsdtar, runs
# the installer on the package inside and opens the Depot app. TOOL_ROOT is the simulated Mac's
# tool root (empty on a Mac), FOLDER a fresh working folder.
set -euo pipefail
tools="$1" ca="$2" url="$3" sha="$4" work="$5"
curl -s --cacert "$ca" -o "$work/package.zip" "$url"
echo "$sha  $work/package.zip" | shasum -a 256 -c --status
bsdtar -xf "$work/package.zip" -C "$work"
"$tools/usr/sbin/installer" -pkg "$work/Orlumo Depot.pkg" -target / >/dev/null
"$tools/usr/bin/open" -a "/Applications/Orlumo Depot.app"
