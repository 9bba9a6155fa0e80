"""The demo depot: the maker's web site, its helper daemon and the simulated Mac, on this machine.

  start [options]        write the site (catalogue and Depot package), start nginx on
                         127.0.0.1:18443 with the demo CA's certificate and the helper daemon on
                         127.0.0.1:18082
  stop                   stop both
  write-local-catalog    write a signed local catalogue copy (what the Depot app keeps on disk)
                         for the current HOME
  machine-install        install a Depot package of some version on the simulated Mac, as if an
                         earlier run had done it
  seed-legacy            give the simulated Mac receipts of the nine legacy Wrenfold packages

The build generates a wrapper, <build>/tools/orlumo-demo-depot, that sets the paths below.
"""

import argparse
import base64
import getpass
import hashlib
import io
import json
import math
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simmac  # noqa: E402

WEB_PORT = 18443
DAEMON_PORT = 18082
HOST = "127.0.0.1:%d" % WEB_PORT


def setting(name):
    value = os.environ.get(name)
    if not value:
        sys.exit("demo depot: %s is not set (run it through the build's orlumo-demo-depot)" % name)
    return value


def package_name(version, disk_image=False):
    return "Orlumo-Depot-%s.%s" % (version, "dmg" if disk_image else "zip")


def catalogue(version, download_urls, checksum, with_depot):
    site = "https://" + HOST
    logo = site + "/images/logo.png"
    entries = []
    if with_depot:
        entries.append({
            "title": "Orlumo Depot for macOS",
            "product_name": "Orlumo Depot",
            "os": "MacOS",
            "platform": "Mac 64-Bit",
            "depot_tags": ["orl-suite", "master"],
            "version": version,
            "upgrade_topic": simmac.DEPOT_PACKAGE_ID,
            "download_url_set": download_urls,
            "checksum_set": [checksum] * len(download_urls) if checksum else [],
            "online_installer_url": site + "/downloads/Orlumo-Depot-online.zip",
            "installation_time": "20",
            "launch_product_command": simmac.DEPOT_LAUNCH_COMMAND,
            "product_url": site + "/depot",
            "description": "Installs, updates and opens Orlumo plug-ins and applications.",
            "icon": {"4k": logo, "4k-dark": logo},
            "depot_splash_image": {"4k": logo},
            "depot_splash_message": "Welcome to Orlumo Depot",
            "helpcenter_url": site + "/help/depot",
            "training_url": site + "/training/depot",
            "banner_url": {"4k": logo},
            "banner_message": "Orlumo Depot %s is here" % version,
            "banner_button_text": "Learn more",
            "banner_button_url": site + "/depot/news",
        })
        # An earlier release, so an installed older copy still finds its record.
        entries.append({
            "title": "Orlumo Depot for macOS",
            "product_name": "Orlumo Depot",
            "os": "MacOS",
            "platform": "Mac 64-Bit",
            "depot_tags": [],
            "version": "2.0.0",
            "upgrade_topic": simmac.DEPOT_PACKAGE_ID,
            "download_url_set": [site + "/downloads/" + package_name("2.0.0")],
            "launch_product_command": simmac.DEPOT_LAUNCH_COMMAND,
        })
    entries.append({
        "title": "Orlumo Depot for Windows",
        "product_name": "Orlumo Depot",
        "os": "Windows",
        "platform": "Windows 64-Bit",
        "depot_tags": ["orl-suite"],
        "version": version,
        "upgrade_topic": "{6B1C0F1E-ORLUMO-DEPOT}",
        "download_url_set": [site + "/downloads/Orlumo-Depot-%s.exe" % version],
    })
    return json.dumps(entries, indent=2).encode("utf-8") + b"\n"


NGINX_CONF = """\
{user}worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log;
events {{ worker_connections 64; }}
http {{
    log_format depot '$request "$http_range" "$http_if_range" $status $body_bytes_sent';
    access_log {dir}/access.log depot;
    # When each request ended and how long it took, for the whole-run benchmark's breakdown.
    log_format times '$msec $request_time $request';
    access_log {dir}/times.log times;
    client_body_temp_path {dir}/tmp/body;
    proxy_temp_path {dir}/tmp/proxy;
    fastcgi_temp_path {dir}/tmp/fastcgi;
    uwsgi_temp_path {dir}/tmp/uwsgi;
    scgi_temp_path {dir}/tmp/scgi;
    types {{ application/json json; image/png png; application/zip zip; }}
    default_type application/octet-stream;
    server {{
        listen 127.0.0.1:{port} ssl;
        server_name localhost 127.0.0.1;
        ssl_certificate {keys}/server.pem;
        ssl_certificate_key {keys}/server.key;
        root {dir}/site;
        location = /api/1/downloads {{ default_type application/json; }}
        location /downloads/ {{ {rate} }}
    }}
}}
"""


def wait_for_port(port, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def port_in_use(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def write_site(options, run):
    site = os.path.join(run, "site")
    shutil.rmtree(site, ignore_errors=True)
    for folder in ("api/1", "downloads", "images"):
        os.makedirs(os.path.join(site, folder))
    shutil.copyfile(setting("ORLUMO_DEMO_LOGO"), os.path.join(site, "images", "logo.png"))
    package = simmac.depot_package_bytes(options.version, setting("ORLUMO_DEMO_APP"),
                                         options.package_padding)
    outer = os.path.join(site, "downloads", package_name(options.version, options.disk_image))
    # The download is a zip archive that holds the installer package (the simulated Mac's
    # disk image is such an archive too, which its hdiutil mounts by extracting it).
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as archive:
        entry = zipfile.ZipInfo("Orlumo Depot.pkg", time.localtime()[:6])
        entry.external_attr = 0o100644 << 16
        archive.writestr(entry, package)
    with open(outer, "wb") as file:
        file.write(buffer.getvalue())
    checksum = "" if options.no_checksum else hashlib.sha256(buffer.getvalue()).hexdigest()
    url = options.download_url or "https://%s/downloads/%s" % (
        HOST, package_name(options.version, options.disk_image))
    urls = options.source_before + [url]
    with open(os.path.join(site, "api", "1", "downloads"), "wb") as file:
        file.write(catalogue(options.version, urls, checksum, not options.without_depot))
    return os.path.getsize(outer)


def download_rate(options, package_bytes):
    """nginx's limit_rate for downloads: as given, or what sends the package in the seconds
    asked for; empty for full speed."""
    if options.rate:
        return options.rate
    if options.download_seconds > 0:
        return str(max(1, math.ceil(package_bytes / options.download_seconds)))
    return ""


def start(options):
    run = options.dir
    stop(options, quiet=True)
    deadline = time.monotonic() + options.wait_for_ports
    for port in (WEB_PORT, DAEMON_PORT):
        # The ports are fixed, so test runs of other checkouts may hold them for a while.
        while port_in_use(port) and time.monotonic() < deadline:
            time.sleep(0.5)
        if port_in_use(port):
            sys.exit("demo depot: 127.0.0.1:%d is in use (another demo depot running?)" % port)
    os.makedirs(os.path.join(run, "tmp"), exist_ok=True)
    for name in ("access.log", "times.log", "error.log", "daemon.log"):
        open(os.path.join(run, name), "w").close()
    package_bytes = write_site(options, run)
    user = "user %s;\n" % getpass.getuser() if os.geteuid() == 0 else ""
    limit = download_rate(options, package_bytes)
    rate = "limit_rate %s;" % limit if limit else ""
    conf = os.path.join(run, "nginx.conf")
    with open(conf, "w", encoding="utf-8") as file:
        file.write(NGINX_CONF.format(user=user, dir=run, port=WEB_PORT,
                                     keys=setting("ORLUMO_DEMO_KEYS"), rate=rate))
    nginx = os.environ.get("ORLUMO_NGINX", "/usr/sbin/nginx")
    while True:
        result = subprocess.run([nginx, "-p", run, "-c", conf, "-e", os.path.join(run, "error.log")],
                                capture_output=True, text=True)
        if result.returncode == 0:
            break
        # Someone else may have taken the port since it was seen free.
        if "Address already in use" not in result.stderr or time.monotonic() >= deadline:
            sys.exit("demo depot: nginx did not start: " + result.stderr.strip())
        time.sleep(0.5)
    if not options.no_daemon:
        with open(os.path.join(run, "daemon.out"), "w") as out:
            daemon = subprocess.Popen(
                [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                              "helper_daemon.py"),
                 "--dir", run, "--port", str(DAEMON_PORT), "--statuses", options.daemon_statuses,
                 "--uuid-suffix", options.daemon_uuid_suffix],
                stdin=subprocess.DEVNULL, stdout=out, stderr=out, start_new_session=True)
        with open(os.path.join(run, "daemon.pid"), "w") as file:
            file.write(str(daemon.pid))
    if not wait_for_port(WEB_PORT, 10) or (not options.no_daemon
                                            and not wait_for_port(DAEMON_PORT, 10)):
        stop(options, quiet=True)
        sys.exit("demo depot: the site or the helper daemon did not come up; see " + run)
    print("Demo depot: https://%s/api/1/downloads (Orlumo Depot %s)%s, helper daemon %s" % (
        HOST, options.version, " without the Depot product" if options.without_depot else "",
        "off" if options.no_daemon else "http://127.0.0.1:%d" % DAEMON_PORT))
    if limit:
        print("Downloads are sent at %s bytes/s (the package: %s bytes)" % (
            format(int(limit), ",") if limit.isdigit() else limit, format(package_bytes, ",")))


def process_alive(pid):
    """True while the process runs; an exited one that waits to be reaped counts as gone."""
    try:
        with open("/proc/%d/stat" % pid) as file:
            return file.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        try:
            os.kill(pid, 0)
            return True
        except OSError:
            return False


def stop_pid_file(path):
    try:
        with open(path) as file:
            pid = int(file.read().strip())
    except (OSError, ValueError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except OSError:
        pass
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and process_alive(pid):
        time.sleep(0.05)
    try:
        os.remove(path)
    except OSError:
        pass


def stop(options, quiet=False):
    stop_pid_file(os.path.join(options.dir, "daemon.pid"))
    stop_pid_file(os.path.join(options.dir, "nginx.pid"))
    if not quiet:
        print("Demo depot stopped.")


def write_local_catalog(options):
    source = os.path.join(options.dir, "site", "api", "1", "downloads")
    with open(source, "rb") as file:
        document = file.read()
    signature = subprocess.run(
        ["openssl", "dgst", "-sha256", "-sign",
         os.path.join(setting("ORLUMO_DEMO_KEYS"), "catalog_private.pem")],
        input=document, capture_output=True, check=True).stdout
    data_home = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"),
                                                                ".local", "share")
    folder = os.path.join(data_home, "Orlumo", "Orlumo Depot", "Cache", "local_metadata")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "downloads.json"), "wb") as file:
        file.write(document)
    with open(os.path.join(folder, "downloads.digest"), "w", encoding="utf-8") as file:
        json.dump({"sha256": hashlib.sha256(document).hexdigest(),
                   "signature": base64.b64encode(signature).decode("ascii"),
                   "bytes": len(document)}, file)
    print("Signed local catalogue copy: " + folder)


def machine_install(options):
    machine = simmac.Machine()
    machine.ensure()
    package = os.path.join(machine.dir, "seed.pkg")
    with open(package, "wb") as file:
        file.write(simmac.depot_package_bytes(options.version, setting("ORLUMO_DEMO_APP")))
    if options.target != "/":
        os.makedirs(machine.local_path(options.target), exist_ok=True)
    ok, message = machine.install_package(package, options.target)
    os.remove(package)
    if not ok:
        sys.exit(message)


def seed_legacy(options):
    machine = simmac.Machine()
    for package_id in simmac.LEGACY_PACKAGE_IDS:
        machine.write_receipt(package_id, "1.4.2", "/", "Library/Audio/Plug-Ins")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dir", default=os.environ.get("ORLUMO_DEMO_RUN", ""),
                        help="the depot's run folder (site, logs, process ids)")
    commands = parser.add_subparsers(dest="command", required=True)
    start_parser = commands.add_parser("start")
    start_parser.add_argument("--version", default="2.1.0", help="the catalogue's Depot version")
    start_parser.add_argument("--without-depot", action="store_true",
                              help="a catalogue without the Depot product")
    start_parser.add_argument("--download-url", default="",
                              help="put this address in the catalogue instead of the package's")
    start_parser.add_argument("--source-before", action="append", default=[], metavar="URL",
                              help="list this address (with the package's checksum) ahead of "
                                   "the package's own; may be repeated")
    start_parser.add_argument("--disk-image", action="store_true",
                              help="serve the package in a disk image instead of a zip archive")
    start_parser.add_argument("--no-checksum", action="store_true",
                              help="leave the package's SHA-256 out of the catalogue")
    start_parser.add_argument("--rate", default="", help="nginx limit_rate for downloads")
    start_parser.add_argument("--download-seconds", type=float, default=0,
                              help="send the package in about this many seconds (--rate wins)")
    start_parser.add_argument("--package-padding", type=int, default=256 * 1024,
                              help="bytes of filler in the package")
    start_parser.add_argument("--no-daemon", action="store_true", help="no helper daemon")
    start_parser.add_argument("--wait-for-ports", type=float, default=0,
                              help="seconds to wait for the fixed ports to come free")
    start_parser.add_argument("--daemon-statuses", default="",
                              help="status words every daemon task walks through")
    start_parser.add_argument("--daemon-uuid-suffix", default="",
                              help="appended to every task identifier, for example \\n")
    commands.add_parser("stop")
    commands.add_parser("write-local-catalog")
    install_parser = commands.add_parser("machine-install")
    install_parser.add_argument("--version", required=True)
    install_parser.add_argument("--target", default="/")
    commands.add_parser("seed-legacy")
    options = parser.parse_args()
    if not options.dir and options.command in ("start", "stop", "write-local-catalog"):
        sys.exit("demo depot: --dir is needed")
    {"start": start, "stop": stop, "write-local-catalog": write_local_catalog,
     "machine-install": machine_install, "seed-legacy": seed_legacy}[options.command](options)


if __name__ == "__main__":
    main()
