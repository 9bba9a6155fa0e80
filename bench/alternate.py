#!/usr/bin/env python3
"""Times two commands alternately, A B A B ..., and takes the ratio pair by pair.

    alternate.py [--runs N] [--warmup N] [--prepare CMD] [--inner] -- OURS... -- REFERENCE...

On a shared machine the load drifts while a benchmark runs; running all of one command and
then all of the other (as hyperfine does) puts that drift straight into the ratio. Here each
run of ours is followed by one of the reference, each pair gives one ratio, and the figure is
the median of those ratios; neighbouring runs see nearly the same machine.

Each run is a fresh process. Its time is the wall time from the spawn to its end, or, with
--inner, the last "TIME <seconds>" line it prints (a time it measured itself, such as a parse
without the process start-up). Its peak is the largest resident set of the process and of the
children it waited for (wait4's ru_maxrss), in KiB. --prepare runs through the shell before
every run, outside the timing.

Prints the runs to standard error and one line to standard output:
    RESULT <ours median s> <reference median s> <median of the pair ratios> <ours peak KiB>
           <reference peak KiB> <pairs>
Exits with status 1 when a run fails.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def run_once(command, prepare, inner):
    if prepare:
        subprocess.run(prepare, shell=True, check=True)
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("failed (status %d): %s" % (process.returncode, " ".join(command)))
    if inner:
        times = [line.split()[1] for line in output.decode(errors="replace").splitlines()
                 if line.startswith("TIME ")]
        if not times:
            sys.exit("no TIME line from: %s" % " ".join(command))
        elapsed = float(times[-1])
    return elapsed, usage.ru_maxrss


def split_command_line(usage, parser):
    """The options before the first "--", then the two commands: (options, ours, reference)."""
    arguments = sys.argv[1:]
    if arguments.count("--") < 2:
        sys.exit(usage)
    first = arguments.index("--")
    second = arguments.index("--", first + 1)
    return parser.parse_args(arguments[:first]), arguments[first + 1:second], \
        arguments[second + 1:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--prepare", default="")
    parser.add_argument("--inner", action="store_true")
    options, ours, reference = split_command_line(__doc__, parser)

    for _ in range(options.warmup):
        run_once(ours, options.prepare, options.inner)
        run_once(reference, options.prepare, options.inner)
    ours_times, reference_times, ratios = [], [], []
    ours_peak = reference_peak = 0
    for i in range(options.runs):
        a, a_peak = run_once(ours, options.prepare, options.inner)
        b, b_peak = run_once(reference, options.prepare, options.inner)
        ours_times.append(a)
        reference_times.append(b)
        ratios.append(a / b if b > 0 else 0.0)
        ours_peak = max(ours_peak, a_peak)
        reference_peak = max(reference_peak, b_peak)
        print("  pair %2d: ours %.4f s, reference %.4f s, ratio %.3f" % (i + 1, a, b, ratios[-1]),
              file=sys.stderr)
    print("RESULT %.6f %.6f %.4f %d %d %d" % (
        statistics.median(ours_times), statistics.median(reference_times),
        statistics.median(ratios), ours_peak, reference_peak, options.runs))


if __name__ == "__main__":
    main()
