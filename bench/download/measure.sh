# Sourced by bench/run. Download of 1 GiB from Debian's nginx on loopback: the launcher's
# downloader in file mode with SHA-256 verification (bench_download_client) against
# "curl -s -o FILE URL" followed by "openssl dgst -sha256 FILE". Goal: at most 0.6 of the time,
# and a peak resident memory below 64 MiB.
download="$data/download"
mkdir -p "$download/root" "$download/temp" "$download/out"
[ -f "$download/root/package.bin" ] || head -c 1073741824 /dev/urandom >"$download/root/package.bin"
download_sha=$(openssl dgst -sha256 -r "$download/root/package.bin" | cut -d' ' -f1)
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
download_url="http://127.0.0.1:$download_port/package.bin"
for _ in $(seq 50); do
  curl -s -o /dev/null -r 0-0 "$download_url" && break
  sleep 0.1
done
# Each run starts without the files of the last one and with its dirty pages written back.
PREPARE="sh -c 'rm -f $download/out/*; sync'" figure \
  "download + verify 1 GiB from nginx vs curl + openssl" "≤ 0.6" -- \
  "$build/bench/download/bench_download_client" "$download_url" "$download/out" "$download_sha" -- \
  bash "$root/bench/download/curl_openssl.sh" "$download/out/curl.bin" "$download_url"
memory_row "peak memory of a 1 GiB download (ours vs curl + openssl)" 64 \
  "$figure_ours_kib" "$figure_ref_kib"
