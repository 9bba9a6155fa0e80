#!/usr/bin/env python3
"""Where the time of one whole run goes, in milliseconds, from what its peers recorded: the
launcher's start and end (taken by the caller), the demo depot's request times (nginx's
times.log: when each request ended and how long it took) and the simulated Mac's tool calls
(call-times.log: each tool's start and end).

    breakdown.py START END TIMES_LOG CALL_TIMES_LOG

Prints one line "STEPS name=ms name=ms ..." in the order a run takes them.
"""
import sys


def requests(path):
    """(start, end, path) of each request, in seconds since the epoch."""
    found = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            parts = line.split()
            if len(parts) < 4:
                continue
            end, duration = float(parts[0]), float(parts[1])
            found.append((end - duration, end, parts[3]))
    return found


def calls(path):
    found = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            tool, start, end = line.split()
            found.append((tool, float(start), float(end)))
    return found


def main():
    start, end = float(sys.argv[1]), float(sys.argv[2])
    web = requests(sys.argv[3])
    tools = calls(sys.argv[4])
    catalogue = [r for r in web if r[2].startswith("/api/")]
    package = [r for r in web if r[2].startswith("/downloads/")]
    installer = [c for c in tools if c[0] == "installer"]
    opened = [c for c in tools if c[0] == "open"]
    # Root's extraction of its copy of a zip (the ditto stand-in's call).
    extraction = [c for c in tools if c[0] == "ditto"]
    if not (catalogue and package and installer and opened and extraction):
        sys.exit("breakdown: a step is missing from the records")
    marks = [
        ("start to catalogue request", start, catalogue[0][0]),
        ("catalogue answer", catalogue[0][0], catalogue[0][1]),
        ("parse and decision to package request", catalogue[0][1], package[0][0]),
        ("download", package[0][0], package[-1][1]),
        # The user side's unpack (the archive's directory read), the Depot app's quit check,
        # the administrator command's start, root's copy, its type and size check and its hash.
        ("unpack, quit check, root copy and check", package[-1][1], extraction[0][1]),
        ("root extraction (ditto)", extraction[0][1], extraction[0][2]),
        ("root item check", extraction[0][2], installer[0][1]),
        ("installer", installer[0][1], installer[0][2]),
        # The launcher starts the detached open and exits, often before the tool has started.
        ("cleanup and open to exit", installer[0][2], end),
    ]
    print("STEPS " + " ".join("%s=%.0f" % (name.replace(" ", "_"), (b - a) * 1000)
                              for name, a, b in marks))


if __name__ == "__main__":
    main()
