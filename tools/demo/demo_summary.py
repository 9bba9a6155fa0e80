"""What one demo run did, told from the records it left: the launcher's install log, the
simulated Mac's record of tool calls, the demo depot's access log and its catalogue.

  demo_summary.py --log FILE --log-offset BYTES --calls FILE --calls-offset LINES
                  --depot-run DIR [--installed-before VERSION] [--answers FILE]

Only the part of each log that the run wrote is read (the offsets are the sizes before it). The
lines matched are the launcher's own, word for word; a line that is missing is left out of the
summary rather than guessed.
"""

import argparse
import json
import os
import re
import sys

STAMP = re.compile(r"^\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}:")
PACKAGE_ID = "com.orlumo.pkg.depot"
DEPOT_KEY = "orlumo depot for macos"


def messages(path, offset):
    """The messages the run logged, without their time stamps (a message may span lines)."""
    try:
        with open(path, "rb") as file:
            file.seek(offset)
            text = file.read().decode("utf-8", "replace")
    except OSError:
        return []
    found = []
    for line in text.split("\n"):
        match = STAMP.match(line)
        if match:
            found.append(line[match.end():])
        elif found and line:
            found[-1] += "\n" + line
    return found


def quoted(text, start=0):
    """The first string in Qt's debug quoting at or after start, and the index past it."""
    begin = text.find('"', start)
    if begin < 0:
        return None, start
    out = []
    index = begin + 1
    escapes = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\"}
    while index < len(text):
        char = text[index]
        if char == "\\" and index + 1 < len(text):
            following = text[index + 1]
            if following == "u" and index + 5 < len(text):
                out.append(chr(int(text[index + 2:index + 6], 16)))
                index += 6
                continue
            out.append(escapes.get(following, following))
            index += 2
            continue
        if char == '"':
            return "".join(out), index + 1
        out.append(char)
        index += 1
    return None, start


def after(lines, prefix):
    """The quoted value of each line that starts with prefix."""
    return [quoted(line, len(prefix))[0] for line in lines if line.startswith(prefix)]


def first(values):
    return values[0] if values else None


def calls_since(path, offset):
    try:
        with open(path, encoding="utf-8") as file:
            lines = file.read().splitlines()[offset:]
    except OSError:
        return []
    calls = []
    for line in lines:
        try:
            calls.append(json.loads(line))
        except ValueError:
            pass
    return calls


def access_log(run):
    """nginx's lines: request, Range, If-Range, status, body bytes."""
    try:
        with open(os.path.join(run, "access.log"), encoding="utf-8") as file:
            return [line for line in file.read().splitlines()
                    if re.search(r" \d{3} \d+$", line)]
    except OSError:
        return []


def catalogue_records(document_path):
    try:
        with open(document_path, "rb") as file:
            entries = json.loads(file.read())
    except (OSError, ValueError):
        return []
    return [entry for entry in entries if isinstance(entry, dict)
            and ("%s %s" % (entry.get("title", ""), entry.get("title", ""))).lower()
            == DEPOT_KEY + " " + DEPOT_KEY]


def running_pid(pid_file):
    try:
        with open(pid_file, encoding="utf-8") as file:
            pid = int(file.read().strip())
        os.kill(pid, 0)
        return pid
    except (OSError, ValueError):
        return 0


def version_key(text):
    parts = []
    for part in (text or "").split(".")[:4]:
        parts.append(int(part) if part.isdigit() else 0)
    return parts + [0] * (4 - len(parts))


def one_line(text, width=110):
    """A box or log text on one line: rich-text tags dropped, cut at width."""
    text = re.sub(r"<[^>]+>", " ", text or "")
    text = " ".join(text.split())
    return text if len(text) <= width else text[:width - 1] + "…"


def index_of(lines, prefix, last=False):
    """The index of the first (or last) line that starts with prefix, or None."""
    found = [index for index, line in enumerate(lines) if line.startswith(prefix)]
    return (found[-1] if last else found[0]) if found else None


def shell_script(source):
    """The command inside `do shell script "..." with administrator privileges`."""
    match = re.match(r'^do shell script "(.*)" with administrator privileges$', source or "", re.S)
    if not match:
        return source
    return match.group(1).replace('\\"', '"').replace("\\\\", "\\")


def summary(options):
    lines = messages(options.log, options.log_offset)
    calls = calls_since(options.calls, options.calls_offset)
    rows = []
    # Each row is told where its first line is in the log; a row without one follows the row
    # before it, so that the rows come in the order things happened.
    position = [0]

    def row(topic, text, at=None):
        if at is not None:
            position[0] = at
        rows.append((position[0], len(rows), topic, text))

    # Where the catalogue came from.
    local = first(after(lines, "Local metadata: using the catalog from"))
    ignored = [line for line in lines if line.startswith("Local metadata:") and "using" not in line]
    site_catalogue = os.path.join(options.depot_run, "site", "api", "1", "downloads")
    if local:
        row("Catalogue", "the signed local copy in %s (it verified, so it replaced the server's "
                         "answer)" % local, index_of(lines, "Local metadata: using the catalog"))
        document = os.path.join(local, "downloads.json")
    elif any(line.startswith("Requesting information about products.") for line in lines):
        fetched = [entry.split() for entry in access_log(options.depot_run)
                   if entry.startswith("GET /api/1/downloads ")]
        answer = ("GET /api/1/downloads: HTTP %s, %s bytes" % (fetched[-1][-2],
                                                             format(int(fetched[-1][-1]), ","))
                  if fetched else "no request reached the depot")
        row("Catalogue", "the server's answer (%s; %s)" % (
            answer, "local copy ignored: " + one_line(ignored[0], 70) if ignored
            else "no local copy"), index_of(lines, "Requesting information about products."))
        document = site_catalogue
    else:
        document = site_catalogue
    records = catalogue_records(document)

    # The version decision.
    # The source the package came from: the last one started (earlier ones handed over).
    started = after(lines, "Started downloading of")
    url = started[-1] if started else None
    chosen = next((r for r in records if url and url in r.get("download_url_set", [])), None)
    suite = [r for r in records if r.get("depot_tags")]
    newest = max(suite or records, key=lambda r: version_key(r.get("version")), default=None)
    catalogue_version = (chosen or newest or {}).get("version")
    boxes = [(index, line) for index, line in enumerate(lines)
             if line.startswith("Message displayed, title: ")]
    question = next((index for index, box in boxes if "is installed already" in box), None)
    installed = options.installed_before or "none"
    if catalogue_version:
        if question is not None:
            decision = "asked (the box below) -> %s" % ("went ahead" if url else "did not install")
        elif installed == "none":
            decision = "nothing installed -> install, no question"
        elif version_key(installed) < version_key(catalogue_version):
            decision = "an update -> install, no question"
        else:
            decision = "-silent: no question, installs over it" if url else "no install"
        decided = question if question is not None else index_of(lines, "Started downloading of")
        row("Version", "catalogue %s, installed before the run: %s; %s"
            % (catalogue_version, installed, decision), decided)
    elif any(line.startswith("Orlumo Depot not found") for line in lines):
        row("Version", "Orlumo Depot not found in the catalogue",
            index_of(lines, "Orlumo Depot not found"))

    # The download: bytes from the depot's access log, the checksum from the catalogue.
    if url:
        name = url.rsplit("/", 1)[-1]
        sent, answers = 0, []
        for entry in access_log(options.depot_run):
            if entry.startswith("GET /downloads/%s " % name):
                fields = entry.split()
                answers.append(fields[-2])
                sent += int(fields[-1])
        try:
            size = os.path.getsize(os.path.join(options.depot_run, "site", "downloads", name))
        except OSError:
            size = None
        text = url
        if answers:
            text += ": %s bytes sent (HTTP %s)" % (format(sent, ","), ", ".join(answers))
        if size is not None:
            text += ", the package is %s bytes" % format(size, ",")
        row("Download", text, index_of(lines, "Started downloading of", last=True))
        retries = [line for line in lines if line.startswith("Download retry")
                   or line.startswith("Resum") or line.startswith("Download source ")]
        for line in retries:
            row("", one_line(line))
        sources = (chosen or {}).get("download_url_set", [])
        checksums = (chosen or {}).get("checksum_set", [])
        checksum = (checksums[sources.index(url)]
                    if url in sources and len(checksums) == len(sources) else None)
        mismatch = any(line.startswith("Checksum mismatch for") for line in lines)
        downloaded = first(after(lines, "Downloaded"))
        if checksum:
            verdict = ("matched: the launcher logged \"Downloaded\" only after checking it"
                       if downloaded else "not confirmed: no \"Downloaded\" line")
            if mismatch:
                verdict = "a mismatch was logged and the file fetched again; " + verdict
            row("SHA-256", "%s, %s" % (checksum, verdict))
        else:
            row("SHA-256", "the catalogue gives none for this package")

    # Unpacking.
    archive = first(after(lines, "Unzipping"))
    unpacked = first(after(lines, "Unpacked files to"))
    if archive or unpacked:
        row("Unpacking", "%s -> %s" % (os.path.basename(archive or "?"), unpacked or
                                       "failed (" + one_line(first([
                                           line for line in lines
                                           if line.startswith("Installation failed,")]) or "", 60)
                                       + ")"),
            index_of(lines, "Unzipping") if archive else index_of(lines, "Unpacked files to"))

    # A running Depot app asked to quit.
    for index, line in enumerate(lines):
        if (line.startswith("Asking the running Orlumo Depot to quit") or
                line.startswith("Orlumo Depot quit after") or
                line.startswith("Orlumo Depot said it is quitting") or
                line.startswith("The user kept Orlumo Depot open") or
                line.startswith("The installation failed after Orlumo Depot quit")):
            row("Depot app", one_line(line).replace("  ", " "), index)

    # The administrator command and what the simulated Mac ran.
    script = first(after(lines, "About to launch the script: '"))
    if script:
        result = ("succeeded" if any(line == "script succeeded" for line in lines) else
                  one_line(first([line for line in lines if line.startswith("script failed:")])
                           or "no result logged", 80))
        # Whole and as written: its redirections ("< file", ">&2") are not markup.
        command = " ".join(shell_script(script).split())
        row("Administrator", "%s -> %s" % (command, result),
            index_of(lines, "About to launch the script: '"))
        for call in calls:
            if call and call[0] == "installer":
                row("", "simulated Mac ran: installer " + " ".join(call[1:]))

    # The app opened at the end.
    started = first(after(lines, "Starting "))
    if started:
        opened = [" ".join(call[1:]) for call in calls if call and call[0] == "open"]
        text = started
        if opened:
            text += " (simulated Mac ran: open %s" % opened[-1]
            pid = running_pid(options.pid_file)
            text += "; it runs, pid %d)" % pid if pid else ")"
        row("Opened", text, index_of(lines, "Starting "))

    # Every box, with how the demo answered it.
    answers = []
    if options.answers:
        try:
            with open(options.answers, encoding="utf-8") as file:
                answers = file.read().splitlines()
        except OSError:
            pass
    for number, (index, box) in enumerate(boxes):
        text = quoted(box, box.find(", text: "))[0]
        # The launcher's own record of the answer (the button's caption), and how the demo
        # gave it when it says so.
        answered = [line for line in lines[index + 1:] if line.startswith("Message answered:")][:1]
        answer = quoted(answered[0])[0] if answered else ""
        how = answers[number] if number < len(answers) else ""
        if how:
            answer = "%s (%s)" % (answer, how) if answer else how
        row("Box", one_line(text, 100) + (" -> " + answer if answer else ""), index)

    ended = index_of(lines, "The run ended with exit status", last=True)
    if ended is not None:
        row("Ended", "exit status " + lines[ended].rsplit(" ", 1)[-1], ended)

    rows = [(topic, text) for _, _, topic, text in sorted(rows)]

    home = os.path.expanduser("~").rstrip("/")
    width = max((len(topic) for topic, _ in rows), default=0)
    print("What the run did (from the install log, the simulated Mac's calls and the depot's "
          "access log; ~ is %s):" % home)
    for topic, text in rows:
        print("  %s  %s" % (topic.ljust(width), text.replace(home + "/", "~/")))
    if not rows:
        print("  (the install log holds no line of this run)")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--log", required=True)
    parser.add_argument("--log-offset", type=int, default=0)
    parser.add_argument("--calls", required=True)
    parser.add_argument("--calls-offset", type=int, default=0)
    parser.add_argument("--depot-run", required=True)
    parser.add_argument("--installed-before", default="")
    parser.add_argument("--answers", default="")
    parser.add_argument("--pid-file", default="")
    summary(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
