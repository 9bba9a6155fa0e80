#!/usr/bin/env bash
# The floor of a whole run: the bare transfer (curl into a file) and the installer on a package
# already unpacked (unpacked before the timing by the benchmark):
#   floor.sh TOOL_ROOT CA URL FOLDER PACKAGE
set -euo pipefail
tools="$1" ca="$2" url="$3" work="$4" package="$5"
curl -s --cacert "$ca" -o "$work/package.zip" "$url"
"$tools/usr/sbin/installer" -pkg "$package" -target / >/dev/null
