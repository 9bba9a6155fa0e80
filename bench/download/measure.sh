# Sourced by bench/run. Download from Debian's nginx on loopback of 256 MiB, 1 GiB and 4 GiB:
# the launcher's downloader in file mode with SHA-256 verification (bench_download_client).
# Over HTTPS, as production downloads, against "curl -s -o FILE URL" alone: goals at most 1.1 of
# curl at 1 GiB and a peak resident memory below 64 MiB at every size. Over plain HTTP (nginx's
# sendfile, which TLS never gets) against curl followed by "openssl dgst -sha256 FILE": the
# older rows, kept for reference, with their goal of 0.5 at 1 GiB.
download="$data/download"
mkdir -p "$download/root" "$download/temp" "$download/out"
declare -A download_bytes=([256m]=268435456 [1g]=1073741824 [4g]=4294967296)
declare -A download_label=([256m]="256 MiB" [1g]="1 GiB" [4g]="4 GiB")
for size in 256m 1g 4g; do
  [ -f "$download/root/package-$size.bin" ] ||
    head -c "${download_bytes[$size]}" /dev/urandom >"$download/root/package-$size.bin"
done
rm -f "$download/root/package.bin"
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
download_port=$(free_port)
download_tls_port=$(free_port)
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
  # As production serves packages: over TLS, with the demo depot's certificate, which the demo
  # build trusts. HTTP/1.1, as most CDNs answer a download; sendfile does not apply under TLS.
  server {
    listen 127.0.0.1:$download_tls_port ssl;
    ssl_certificate $demo_build/demo-depot/server.pem;
    ssl_certificate_key $demo_build/demo-depot/server.key;
    root $download/root;
  }
}
CONF
# The server of a real download runs on another machine: when the run is pinned to some of the
# cores (taskset), nginx takes the others, so that its encryption does not share the client's
# cores; its own CPU would otherwise be a third of what the pinned figures time. Unpinned, it
# shares all of them as before.
download_server_cores=$(python3 -c 'import os
mine = os.sched_getaffinity(0)
rest = sorted(set(range(os.cpu_count())) - mine)
print(",".join(map(str, rest)))')
if [ -n "$download_server_cores" ]; then
  taskset -c "$download_server_cores" /usr/sbin/nginx -p "$download" -c "$download/nginx.conf" &
else
  /usr/sbin/nginx -p "$download" -c "$download/nginx.conf" &
fi
download_nginx=$!
cleanups+=("kill $download_nginx")
download_url="http://127.0.0.1:$download_port/package-256m.bin"
for _ in $(seq 50); do
  curl -s -o /dev/null -r 0-0 "$download_url" && break
  sleep 0.1
done
# download_sizes PROTOCOL PORT GOAL_AT_1G CLIENT NAME REFERENCE...: the three sizes from one server,
# ours (CLIENT) against REFERENCE, in which "@URL@" and "@FILE@" stand for the size's URL and the
# reference's output file. Each run starts without the files of the last one and with its dirty
# pages written back. The medians of ours stay in download_ours[SIZE].
declare -A download_ours
download_sizes() {
  local protocol="$1" port="$2" goal_1g="$3" client="$4" name="$5"
  shift 5
  local size url sha goal reference
  for size in 256m 1g 4g; do
    url="$protocol://127.0.0.1:$port/package-$size.bin"
    sha=$(openssl dgst -sha256 -r "$download/root/package-$size.bin" | cut -d' ' -f1)
    goal="reference only"
    [ "$size" = 1g ] && goal="$goal_1g"
    reference=("${@//@URL@/$url}")
    reference=("${reference[@]//@FILE@/$download/out/curl.bin}")
    PREPARE="sh -c 'rm -f $download/out/*; sync'" \
      FIGURE_RUNS=$([ "$size" = 4g ] && echo 2 || echo "$runs") figure \
      "download + verify ${download_label[$size]} $name" "$goal" -- \
      "$client" "$url" "$download/out" "$sha" -- "${reference[@]}"
    memory_row "peak memory of a ${download_label[$size]} download $name" 64 \
      "$figure_ours_kib" "$figure_ref_kib"
    download_ours[$size]=$figure_ours_s
  done
}
download_sizes https "$download_tls_port" "≤ 1.1" "$demo_build/bench/download/bench_download_client" \
  "over HTTPS vs curl alone" curl -s --cacert "$demo_build/demo-depot/ca.pem" -o @FILE@ @URL@
growth_row "download + verify over HTTPS, 4 GiB vs 1 GiB (ours)" "${download_ours[4g]}" \
  "${download_ours[1g]}" "reference only"
download_sizes http "$download_port" "≤ 0.5" "$build/bench/download/bench_download_client" \
  "over plain HTTP (sendfile) vs curl + openssl" \
  bash "$root/bench/download/curl_openssl.sh" @FILE@ @URL@
growth_row "download + verify, 4 GiB vs 1 GiB (ours)" "${download_ours[4g]}" "${download_ours[1g]}" \
  "reference only"
growth_row "download + verify, 1 GiB vs 256 MiB (ours)" "${download_ours[1g]}" \
  "${download_ours[256m]}" "reference only"
