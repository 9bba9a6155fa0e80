# Sourced by bench/run. Verification of a finished 1 GiB file: the downloader's SHA-256 against
# openssl dgst -sha256 of the same file.
[ -f "$data/1g.bin" ] || head -c 1073741824 /dev/urandom >"$data/1g.bin"
figure "SHA-256 verification of 1 GiB vs openssl" "≤ 1.0" -- \
  "$build/bench/verify/bench_verify" "$data/1g.bin" -- openssl dgst -sha256 "$data/1g.bin"
