"""The simulated Mac that the demo depot's macOS tools act on.

Its whole state lives in one folder, $ORLUMO_DEMO_MACHINE or else $HOME/.orlumo-demo-machine,
so a run with another HOME sees another machine:

  root/                  the file system; "/" of the Mac is this folder
  receipts/<id>.json     package receipts written by `installer`, read by `pkgutil`
  scenario/<name>        optional switches that make a tool misbehave (see below)
  calls.log              one JSON array per line: the tool name and its arguments
  attached.json          the disk images attached now: image path and mount point of each
  call-times.log         one line per finished call: the tool, when it started and ended
  depot-app.log          what the simulated Depot app did
  depot-app.pid          the running simulated Depot app, while it runs

A simulated package (".pkg") is a zip archive holding "PackageInfo" (JSON: identifier, version,
install-location) and the files to install under "Payload/".
"""

import io
import json
import os
import plistlib
import sys
import time
import zipfile

DEPOT_PACKAGE_ID = "com.orlumo.pkg.depot"
DEPOT_BUNDLE_ID = "com.orlumo.depot"
DEPOT_APP_NAME = "Orlumo Depot"
DEPOT_LAUNCH_COMMAND = "Applications/Orlumo Depot.app/Contents/MacOS/Orlumo Depot"

LEGACY_PACKAGE_IDS = [
    "com.wrenfold.pkg.wrenfoldlink",
    "com.wrenfold.pkg.Quieter",
    "com.wrenfold.pkg.Dereverb",
    "com.wrenfold.pkg.Breezeless",
    "com.wrenfold.pkg.Plosiveless",
    "com.wrenfold.pkg.Rustlefree",
    "com.wrenfold.pkg.Roadcalm",
    "com.wrenfold.pkg.Clipmend",
    "com.wrenfold.pkg.levelwise",
]


def machine_dir(home=None):
    explicit = os.environ.get("ORLUMO_DEMO_MACHINE")
    if explicit and home is None:
        return explicit
    return os.path.join(home or os.path.expanduser("~"), ".orlumo-demo-machine")


class Machine:
    def __init__(self, home=None):
        self.dir = machine_dir(home)
        self.root = os.path.join(self.dir, "root")
        self.receipts = os.path.join(self.dir, "receipts")

    def ensure(self):
        for folder in (self.root, self.receipts, os.path.join(self.dir, "scenario")):
            os.makedirs(folder, exist_ok=True)

    # Paths of the Mac ("/Applications/X.app") map into root/.
    def local_path(self, mac_path):
        return os.path.join(self.root, mac_path.lstrip("/"))

    def record_call(self, tool, arguments):
        self.ensure()
        with open(os.path.join(self.dir, "calls.log"), "a", encoding="utf-8") as log:
            log.write(json.dumps([tool] + list(arguments)) + "\n")

    def record_call_time(self, tool, started, ended):
        """When a tool ran (seconds since the epoch), for the whole-run benchmark's breakdown."""
        with open(os.path.join(self.dir, "call-times.log"), "a", encoding="utf-8") as log:
            log.write("%s %.6f %.6f\n" % (tool, started, ended))

    def scenario(self, name):
        try:
            with open(os.path.join(self.dir, "scenario", name), encoding="utf-8") as file:
                return file.read()
        except OSError:
            return None

    def attached_images(self):
        try:
            with open(os.path.join(self.dir, "attached.json"), encoding="utf-8") as file:
                images = json.load(file)
            return images if isinstance(images, list) else []
        except (OSError, ValueError):
            return []

    def _write_attached(self, images):
        self.ensure()
        path = os.path.join(self.dir, "attached.json")
        with open(path + ".new", "w", encoding="utf-8") as file:
            json.dump(images, file)
        os.replace(path + ".new", path)

    def note_attached(self, image, mount_point):
        images = [entry for entry in self.attached_images()
                  if entry.get("mount-point") != mount_point]
        self._write_attached(images + [{"image-path": os.path.abspath(image),
                                        "mount-point": mount_point}])

    def note_detached(self, mount_point):
        self._write_attached([entry for entry in self.attached_images()
                              if entry.get("mount-point") != mount_point.rstrip("/")])

    def receipt_path(self, package_id):
        return os.path.join(self.receipts, package_id + ".json")

    def receipt(self, package_id):
        try:
            with open(self.receipt_path(package_id), encoding="utf-8") as file:
                return json.load(file)
        except (OSError, ValueError):
            return None

    def receipt_ids(self):
        if not os.path.isdir(self.receipts):
            return []
        return sorted(name[:-5] for name in os.listdir(self.receipts) if name.endswith(".json"))

    def write_receipt(self, package_id, version, volume, location):
        self.ensure()
        record = {"package-id": package_id, "version": version, "volume": volume,
                  "location": location, "install-time": int(time.time())}
        with open(self.receipt_path(package_id), "w", encoding="utf-8") as file:
            json.dump(record, file)

    def forget_receipt(self, package_id):
        try:
            os.remove(self.receipt_path(package_id))
            return True
        except OSError:
            return False

    def install_package(self, package_path, target):
        """Installs a simulated package on a volume of the machine; returns (ok, message)."""
        if target != "/" and not target.startswith("/Volumes/"):
            return False, "installer: Error - the target volume %s is not valid." % target
        volume_root = self.local_path(target)
        if target != "/" and not os.path.isdir(volume_root):
            return False, "installer: Error - the target volume %s does not exist." % target
        try:
            with zipfile.ZipFile(package_path) as archive:
                info = json.loads(archive.read("PackageInfo"))
                location = info.get("install-location", "/")
                destination = os.path.join(volume_root, location.lstrip("/"))
                for entry in archive.infolist():
                    if not entry.filename.startswith("Payload/") or entry.is_dir():
                        continue
                    relative = entry.filename[len("Payload/"):]
                    if not relative or ".." in relative.split("/"):
                        continue
                    path = os.path.join(destination, relative)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as out:
                        out.write(archive.read(entry))
                    mode = (entry.external_attr >> 16) & 0o777
                    if mode:
                        os.chmod(path, mode)
        except (OSError, KeyError, ValueError, zipfile.BadZipFile) as error:
            return False, "installer: Error - the package path specified was invalid: %s (%s)." % (
                package_path, error)
        volume = target if target.endswith("/") else target + "/"
        self.write_receipt(info["identifier"], info["version"], volume,
                           location.strip("/") or "/")
        return True, ""


def depot_package_bytes(version, depot_app_program, padding_bytes=0):
    """The simulated Depot package for one version: the app bundle under /Applications. Its
    executable is the built simulated app itself (which reads its version from the bundle's
    Info.plist), so the running app's executable lies inside the installed bundle, as the
    launcher requires of the process on the command channel."""
    app = "Payload/%s.app/Contents/" % DEPOT_APP_NAME
    info_plist = plistlib.dumps({
        "CFBundleIdentifier": DEPOT_BUNDLE_ID,
        "CFBundleName": DEPOT_APP_NAME,
        "CFBundleExecutable": DEPOT_APP_NAME,
        "CFBundleShortVersionString": version,
    })
    with open(depot_app_program, "rb") as file:
        executable = file.read()
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("PackageInfo", json.dumps({
            "identifier": DEPOT_PACKAGE_ID, "version": version,
            "install-location": "/Applications"}))
        archive.writestr(app + "Info.plist", info_plist)
        entry = zipfile.ZipInfo(app + "MacOS/" + DEPOT_APP_NAME)
        entry.external_attr = (0o100755 << 16)
        entry.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(entry, executable)
        if padding_bytes > 0:
            # Incompressible filler, so a download takes a while where that is wanted.
            archive.writestr(zipfile.ZipInfo(app + "Resources/filler.bin"),
                             os.urandom(padding_bytes))
    return buffer.getvalue()


def fail(message, status=1):
    sys.stderr.write(message + "\n")
    sys.exit(status)

