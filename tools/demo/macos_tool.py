"""The simulated macOS command-line tools: pkgutil, mdfind, mdls, hdiutil, diskutil, installer,
open and ditto (extraction of a zip archive only). The build installs one small wrapper per tool under the tool root; each runs
`macos_tool.py <tool> <arguments...>`. Every call is recorded in the machine's calls.log.

Scenario switches (files in the machine's scenario/ folder):
  installer-error   the installer fails with this text on standard error
  installer-delay   the installer takes this many seconds (as a large package does)
  pkg-info-delay    pkgutil --pkg-info takes this many seconds (a Mac under load)
"""

import os
import plistlib
import queue
import re
import shutil
import stat
import struct
import subprocess
import sys
import threading
import time
import zipfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import simmac  # noqa: E402


def pkgutil(machine, arguments):
    if "--pkgs" in arguments:
        for package_id in machine.receipt_ids():
            print(package_id)
        return 0
    if "--pkg-info" in arguments:
        delay = machine.scenario("pkg-info-delay")
        if delay is not None:
            time.sleep(float(delay))
        index = arguments.index("--pkg-info")
        package_id = arguments[index + 1] if index + 1 < len(arguments) else ""
        receipt = machine.receipt(package_id)
        if receipt is None:
            simmac.fail("No receipt for '%s' found at '/'." % package_id)
        for key in ("package-id", "version", "volume", "location", "install-time"):
            print("%s: %s" % (key, receipt[key]))
        return 0
    simmac.fail("usage: pkgutil [options] [commands]")


def app_bundles(machine):
    applications = machine.local_path("/Applications")
    if not os.path.isdir(applications):
        return []
    found = []
    for name in sorted(os.listdir(applications)):
        plist = os.path.join(applications, name, "Contents", "Info.plist")
        if name.endswith(".app") and os.path.isfile(plist):
            try:
                with open(plist, "rb") as file:
                    found.append(("/Applications/" + name, plistlib.load(file)))
            except (OSError, plistlib.InvalidFileException):
                pass
    return found


def mdfind(machine, arguments):
    query = arguments[0] if arguments else ""
    match = re.fullmatch(r"kMDItemCFBundleIdentifier=='((?:[^'\\]|\\.)*)'", query)
    if not match:
        return 0
    wanted = re.sub(r"\\(.)", r"\1", match.group(1))
    for path, info in app_bundles(machine):
        if info.get("CFBundleIdentifier") == wanted:
            print(path)
    return 0


def mdls(machine, arguments):
    if not arguments:
        simmac.fail("usage: mdls [-name attr] file")
    path = arguments[-1]
    for bundle, info in app_bundles(machine):
        if bundle == path.rstrip("/"):
            print('kMDItemCFBundleIdentifier = "%s"' % info.get("CFBundleIdentifier", ""))
            print('kMDItemDisplayName        = "%s"' % info.get("CFBundleName", ""))
            print('kMDItemVersion            = "%s"' % info.get("CFBundleShortVersionString", ""))
            return 0
    simmac.fail("%s: could not find %s." % ("mdls", path))


# Entries are copied in pieces of 1 MiB through a few buffers made once per entry and reused:
# fresh buffers fault their pages in anew for every piece, and smaller pieces cost more calls
# than they save in cache misses. The writes of a large entry run beside the reads, the inflate
# and the CRC (see _Writer): on one thread, as bsdtar does it, the CRC alone takes a quarter.
PIECE_SIZE = 1 << 20
# Pieces waiting for the writer thread besides the one it writes: enough to ride out an uneven
# read or write, few enough to keep the memory at a few MiB.
WRITE_QUEUE = 2
LOCAL_HEADER = struct.Struct("<4s22xHH")
# What reading a damaged archive raises besides OSError: a bad directory, header or CRC, a
# damaged stream, an archive cut short, an encrypted or unsupported entry. Each fails as any
# damaged archive does, with the tool's one line.
DAMAGED_ARCHIVE = (zipfile.BadZipFile, zlib.error, EOFError, NotImplementedError, RuntimeError)


class _Writer:
    """Writes pieces to an open file descriptor in the order given. Threaded, the writes run on a
    thread of their own, so that reading, inflating and checking the next piece overlap them
    (os.write, zlib's inflate and crc32 let go of the interpreter lock while they work); a piece
    handed in must then stay unchanged until WRITE_QUEUE + 1 more pieces have been handed in
    after it. Leaving the `with` block waits for every write; the first failed write's OSError
    is raised there, or by a `write` after it."""

    def __init__(self, fd, threaded):
        self._fd = fd
        self._error = None
        self._pieces = queue.Queue(WRITE_QUEUE) if threaded else None
        self._thread = threading.Thread(target=self._run, daemon=True) if threaded else None

    def __enter__(self):
        if self._thread is not None:
            self._thread.start()
        return self

    def __exit__(self, error_type, error, trace):
        if self._thread is not None:
            self._pieces.put(None)
            self._thread.join()
        if error_type is None and self._error is not None:
            raise self._error

    def _write_all(self, piece):
        view = memoryview(piece)
        while view:
            view = view[os.write(self._fd, view):]

    def _run(self):
        # After a failed write the rest are taken and dropped: the reader never waits on a full
        # queue, and stops at its next write.
        while (piece := self._pieces.get()) is not None:
            if self._error is None:
                try:
                    self._write_all(piece)
                except OSError as error:
                    self._error = error

    def write(self, piece):
        if self._error is not None:
            raise self._error
        if self._thread is None:
            self._write_all(piece)
        else:
            self._pieces.put(piece)


def copy_entry_data(data, info, out):
    """Writes a stored or deflated entry to the open file descriptor `out`, reading its raw data
    from the unbuffered archive file `data`, positioned at it. The CRC-32 and the size are
    checked against the archive's directory; zipfile.BadZipFile when they differ or the archive
    ends early (what was written stays), zlib.error on a damaged stream, OSError on a failed
    read or write."""
    inflater = zlib.decompressobj(-zlib.MAX_WBITS) \
        if info.compress_type == zipfile.ZIP_DEFLATED else None
    left = info.compress_size
    # The writer holds at most WRITE_QUEUE queued pieces and the one it writes, so in a ring of
    # one buffer more the next one to read into is never one still to be written.
    ring = [memoryview(bytearray(min(left, PIECE_SIZE)))
            for _ in range(WRITE_QUEUE + 2 if left > PIECE_SIZE else 1)]
    crc = size = turn = 0
    with _Writer(out, threaded=len(ring) > 1) as writer:
        while left:
            buffer = ring[turn % len(ring)]
            turn += 1
            count = data.readinto(buffer[:min(left, PIECE_SIZE)])
            if not count:
                raise zipfile.BadZipFile("Archive ends inside %r" % info.filename)
            left -= count
            piece = buffer[:count] if inflater is None else inflater.decompress(buffer[:count])
            writer.write(piece)
            crc = zlib.crc32(piece, crc)
            size += len(piece)
        if inflater is not None:
            piece = inflater.flush()
            writer.write(piece)
            crc = zlib.crc32(piece, crc)
            size += len(piece)
    if crc != info.CRC:
        raise zipfile.BadZipFile("Bad CRC-32 for file %r" % info.filename)
    if size != info.file_size:
        raise zipfile.BadZipFile("Bad size for file %r" % info.filename)


def extract_file(archive, data, info, path):
    """Writes the file entry `info` of the open ZipFile `archive` to a new file at path (mode
    0666 less the umask); `data` is the same archive opened again unbuffered, for the fast copy
    of stored and deflated entries. Raises what zipfile raises for a damaged or unsupported
    entry, and what copy_entry_data raises."""
    # Opening the entry checks its local header as zipfile does (signature, name, encryption
    # and the like), so a damaged one fails with zipfile's own words.
    with archive.open(info) as entry:
        if info.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            with open(path, "wb") as out:
                shutil.copyfileobj(entry, out, 64 * 1024)
            return
    data.seek(info.header_offset)
    _, name_length, extra_length = LOCAL_HEADER.unpack(data.read(LOCAL_HEADER.size))
    data.seek(info.header_offset + LOCAL_HEADER.size + name_length + extra_length)
    out = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o666)
    try:
        copy_entry_data(data, info, out)
    finally:
        os.close(out)


def extract_image(image, mount_point):
    """What attaching a simulated image (a zip archive) shows at mount_point: its entries
    extracted as zipfile's extractall makes them (files and folders, ".", ".." and empty parts
    left out of the names, no modes, a link's entry a file naming its target)."""
    with zipfile.ZipFile(image) as archive, open(image, "rb", buffering=0) as data:
        for info in archive.infolist():
            parts = [part for part in info.filename.split("/") if part not in ("", ".", "..")]
            path = os.path.join(mount_point, *parts)
            if info.is_dir():
                os.makedirs(path, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                extract_file(archive, data, info, path)


def hdiutil(machine, arguments):
    if arguments[:1] == ["attach"] and len(arguments) >= 2:
        image = arguments[1]
        if "-mountpoint" in arguments:
            # An existing empty folder of the caller's choosing, as the real tool takes it.
            mount_point = arguments[arguments.index("-mountpoint") + 1]
            if not os.path.isdir(mount_point) or os.listdir(mount_point):
                simmac.fail("hdiutil: attach failed - Resource busy")
        else:
            root = arguments[arguments.index("-mountroot") + 1] if "-mountroot" in arguments \
                else machine.local_path("/Volumes")
            volume = os.path.splitext(os.path.basename(image))[0]
            mount_point = os.path.join(root, volume)
        try:
            os.makedirs(mount_point, exist_ok="-mountpoint" in arguments)
            extract_image(image, mount_point)
        except (OSError,) + DAMAGED_ARCHIVE:
            shutil.rmtree(mount_point, ignore_errors=True)
            simmac.fail("hdiutil: attach failed - image not recognized")
        machine.note_attached(image, mount_point)
        print("/dev/disk9          \tGUID_partition_scheme          \t")
        print("/dev/disk9s1        \tApple_HFS                      \t%s" % mount_point)
        return 0
    if arguments[:1] == ["detach"] and len(arguments) >= 2:
        if not os.path.isdir(arguments[1]):
            simmac.fail("hdiutil: detach failed - No such file or directory")
        shutil.rmtree(arguments[1])
        machine.note_detached(arguments[1])
        print('"disk9" ejected.')
        return 0
    if arguments[:2] == ["info", "-plist"]:
        # What is attached now, whichever tool attached it, as the real tool lists it.
        images = [{"image-path": entry["image-path"], "system-entities": [
            {"content-hint": "GUID_partition_scheme", "dev-entry": "/dev/disk9"},
            {"content-hint": "Apple_HFS", "dev-entry": "/dev/disk9s1",
             "mount-point": entry["mount-point"]}]}
            for entry in machine.attached_images()
            if os.path.isdir(entry.get("mount-point", ""))]
        sys.stdout.write(plistlib.dumps({"framework": "600.1", "images": images}).decode())
        return 0
    simmac.fail("Usage: hdiutil <verb> <options>")


def diskutil(machine, arguments):
    if arguments[:3] == ["image", "-plist", "attach"]:
        image = arguments[-1]
        mount_point = arguments[arguments.index("-mountPoint") + 1] \
            if "-mountPoint" in arguments else machine.local_path("/Volumes/Image")
        try:
            os.makedirs(mount_point, exist_ok=True)
            extract_image(image, mount_point)
        except (OSError,) + DAMAGED_ARCHIVE:
            simmac.fail("Could not attach %s" % image)
        machine.note_attached(image, mount_point)
        sys.stdout.write(plistlib.dumps({"system-entities": [
            {"content-hint": "GUID_partition_scheme", "dev-entry": "/dev/disk9"},
            {"content-hint": "Apple_HFS", "dev-entry": "/dev/disk9s1",
             "mount-point": mount_point}]}).decode())
        return 0
    if arguments[:1] == ["eject"] and len(arguments) >= 2:
        mount_point = arguments[1]
        if not os.path.isdir(mount_point):
            simmac.fail("Unable to find disk for %s" % mount_point)
        for name in os.listdir(mount_point):
            path = os.path.join(mount_point, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
        machine.note_detached(mount_point)
        print("Disk %s ejected" % mount_point)
        return 0
    simmac.fail("Usage: diskutil <verb> <options>")


def installer(machine, arguments):
    if "-pkg" not in arguments or "-target" not in arguments:
        simmac.fail("Usage: installer -pkg <pathToPackage> -target <device>")
    package = arguments[arguments.index("-pkg") + 1]
    target = arguments[arguments.index("-target") + 1]
    error = machine.scenario("installer-error")
    if error is not None:
        simmac.fail(error.rstrip("\n"))
    delay = machine.scenario("installer-delay")
    if delay is not None:
        time.sleep(float(delay))
    print("installer: Package name is %s" % os.path.splitext(os.path.basename(package))[0])
    print("installer: Installing at base path %s" % target)
    ok, message = machine.install_package(package, target)
    if not ok:
        simmac.fail(message)
    print("installer: The install was successful.")
    return 0


def ditto(machine, arguments):
    """`ditto -x -k ARCHIVE FOLDER`: the archive's files, folders and links, with their modes
    (set-user-ID bits and the like dropped), created in FOLDER."""
    if len(arguments) != 4 or arguments[:2] != ["-x", "-k"]:
        simmac.fail("Usage: ditto [ <options> ] src [ ... src ] dst")
    archive, folder = arguments[2], arguments[3]
    try:
        os.makedirs(folder, exist_ok=True)
        links = []
        with zipfile.ZipFile(archive) as source, open(archive, "rb", buffering=0) as data:
            for info in source.infolist():
                parts = [part for part in info.filename.split("/") if part not in ("", ".")]
                if not parts or ".." in parts:
                    continue
                path = os.path.join(folder, *parts)
                mode = info.external_attr >> 16
                if stat.S_ISLNK(mode):
                    links.append((path, source.read(info).decode("utf-8")))
                elif info.filename.endswith("/"):
                    os.makedirs(path, exist_ok=True)
                else:
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    extract_file(source, data, info, path)
                    if mode & 0o777:
                        os.chmod(path, mode & 0o777)
        # Last, as ditto does, so that nothing is written through a link from the archive.
        for path, target in links:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            os.symlink(target, path)
    except (OSError, UnicodeDecodeError) + DAMAGED_ARCHIVE as error:
        simmac.fail("ditto: %s: %s" % (archive, error))
    return 0


def open_tool(machine, arguments):
    if len(arguments) < 2 or arguments[0] != "-a":
        simmac.fail("Usage: open [-a <application>] [--args arguments]")
    bundle = arguments[1]
    app_arguments = arguments[arguments.index("--args") + 1:] if "--args" in arguments else []
    plist = os.path.join(machine.local_path(bundle), "Contents", "Info.plist")
    try:
        with open(plist, "rb") as file:
            executable = plistlib.load(file)["CFBundleExecutable"]
    except (OSError, KeyError, plistlib.InvalidFileException):
        simmac.fail("Unable to find application named '%s'" % bundle)
    program = os.path.join(machine.local_path(bundle), "Contents", "MacOS", executable)
    with open(os.devnull, "r+b") as null:
        # Detached like a launched app: it outlives whoever opened it. A shell stays with it as
        # its parent and reaps it the moment it quits, as launchd would; left to whatever
        # adopts orphans here, it could linger as a zombie that still looks alive.
        subprocess.Popen(["/bin/sh", "-c", '"$0" "$@"; exit $?', program] + app_arguments,
                         stdin=null, stdout=null, stderr=null, start_new_session=True,
                         close_fds=True)
    return 0


TOOLS = {
    "pkgutil": pkgutil, "mdfind": mdfind, "mdls": mdls, "hdiutil": hdiutil,
    "diskutil": diskutil, "installer": installer, "open": open_tool, "ditto": ditto,
}


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in TOOLS:
        simmac.fail("usage: macos_tool.py {%s} [arguments]" % ",".join(sorted(TOOLS)), 2)
    tool, arguments = sys.argv[1], sys.argv[2:]
    machine = simmac.Machine()
    machine.record_call(tool, arguments)
    started = time.time()
    status = TOOLS[tool](machine, arguments)
    machine.record_call_time(tool, started, time.time())
    sys.exit(status)


if __name__ == "__main__":
    main()
