# Sourced by bench/run. Download from Debian's nginx on loopback of 256 MiB, 1 GiB and 4 GiB:
# the launcher's downloader in file mode with SHA-256 verification (bench_download_client)
# against "curl -s -o FILE URL" followed by "openssl dgst -sha256 FILE". Goals: at most 0.5 of
# the time at 1 GiB, and a peak resident memory below 64 MiB at every size.
download="$data/download"
mkdir -p "$download/root" "$download/temp" "$download/out"
declare -A download_bytes=([256m]=268435456 [1g]=1073741824 [4g]=4294967296)
declare -A download_label=([256m]="256 MiB" [1g]="1 GiB" [4g]="4 GiB")
for size in 256m 1g 4g; do
  [ -f "$download/root/package-$size.bin" ] ||
    head -c "${download_bytes[$size]}" /dev/urandom >"$download/root/package-$size.bin"
done
rm -f "$download/root/package.bin"
download_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$download/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $download/nginx.pid;
lock_file $download/nginx.lock;
error_log $download/error.log warn;
events { worker_connections 64; }
http {
  default_type application/octet-stream;
  access_log off;
  client_body_temp_path $download/temp/body;
  proxy_temp_path $download/temp/proxy;
  fastcgi_temp_path $download/temp/fastcgi;
  uwsgi_temp_path $download/temp/uwsgi;
  scgi_temp_path $download/temp/scgi;
  sendfile on;
  server {
    listen 127.0.0.1:$download_port;
    root $download/root;
  }
}
CONF
/usr/sbin/nginx -p "$download" -c "$download/nginx.conf" &
download_nginx=$!
cleanups+=("kill $download_nginx")
download_url="http://127.0.0.1:$download_port/package-256m.bin"
for _ in $(seq 50); do
  curl -s -o /dev/null -r 0-0 "$download_url" && break
  sleep 0.1
done
# Each run starts without the files of the last one and with its dirty pages written back.
declare -A download_ours
for size in 256m 1g 4g; do
  download_url="http://127.0.0.1:$download_port/package-$size.bin"
  download_sha=$(openssl dgst -sha256 -r "$download/root/package-$size.bin" | cut -d' ' -f1)
  goal="reference only"
  [ "$size" = 1g ] && goal="≤ 0.5"
  PREPARE="sh -c 'rm -f $download/out/*; sync'" \
    FIGURE_RUNS=$([ "$size" = 4g ] && echo 2 || echo "$runs") figure \
    "download + verify ${download_label[$size]} from nginx vs curl + openssl" "$goal" -- \
    "$build/bench/download/bench_download_client" "$download_url" "$download/out" "$download_sha" -- \
    bash "$root/bench/download/curl_openssl.sh" "$download/out/curl.bin" "$download_url"
  memory_row "peak memory of a ${download_label[$size]} download (ours vs curl + openssl)" 64 \
    "$figure_ours_kib" "$figure_ref_kib"
  download_ours[$size]=$figure_ours_s
done
growth_row "download + verify, 4 GiB vs 1 GiB (ours)" "${download_ours[4g]}" "${download_ours[1g]}" \
  "reference only"
growth_row "download + verify, 1 GiB vs 256 MiB (ours)" "${download_ours[1g]}" \
  "${download_ours[256m]}" "reference only"
