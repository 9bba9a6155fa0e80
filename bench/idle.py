#!/usr/bin/env python3
"""Idle cost of a waiting window: wake-ups and CPU time over a quiet stretch, ours and a
reference alternated run by run.

    idle.py [--runs N] [--settle S] [--seconds S] -- OURS... -- REFERENCE...

Each command is started, left SETTLE seconds to finish its start-up, then watched for SECONDS:
its wake-ups are the context switches of all its threads over that stretch (voluntary and
involuntary, from /proc/<pid>/task/*/status) and its CPU time the user and system time from
/proc/<pid>/stat; then it is killed. Prints each run to standard error and one line:
    RESULT <ours wake-ups> <reference wake-ups> <ours CPU s> <reference CPU s>
(medians over the runs).
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import time

from alternate import split_command_line

TICKS = os.sysconf("SC_CLK_TCK")


def sample(pid):
    switches = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as status:
                for line in status:
                    if "ctxt_switches:" in line:
                        switches += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / TICKS
    return switches, cpu


def watch(command, settle, seconds):
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(settle)
        if process.poll() is not None:
            sys.exit("ended early (status %d): %s" % (process.returncode, " ".join(command)))
        switches0, cpu0 = sample(process.pid)
        time.sleep(seconds)
        switches1, cpu1 = sample(process.pid)
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()
    return switches1 - switches0, cpu1 - cpu0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--settle", type=float, default=3.0)
    parser.add_argument("--seconds", type=float, default=10.0)
    options, ours, reference = split_command_line(__doc__, parser)
    results = {"ours": [], "reference": []}
    for i in range(options.runs):
        for name, command in (("ours", ours), ("reference", reference)):
            wakeups, cpu = watch(command, options.settle, options.seconds)
            results[name].append((wakeups, cpu))
            print("  run %d, %s: %d wake-ups, %.3f s CPU in %.0f s" % (
                i + 1, name, wakeups, cpu, options.seconds), file=sys.stderr)
    median = lambda name, k: statistics.median(r[k] for r in results[name])
    print("RESULT %g %g %.3f %.3f" % (median("ours", 0), median("reference", 0),
                                      median("ours", 1), median("reference", 1)))


if __name__ == "__main__":
    main()
