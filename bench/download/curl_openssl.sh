#!/usr/bin/env bash
# The reference: curl_openssl.sh FILE URL downloads URL to FILE with curl and hashes it.
set -euo pipefail
curl -s -o "$1" "$2"
openssl dgst -sha256 "$1"
