#!/usr/bin/env python3
"""Times whole runs of the catalogue program on hostile data files at two sizes.

The data files are those of the hostile-file tests (tests/hostile/
hostile_files.py: lines of 50 MB, NUL bytes, invalid GBK, 100,000 stray words,
a million empty lines, ...), each generated at two scales, by default 1 (the
tests' sizes) and 4. Every run is a fresh process under LC_ALL=C that loads
the file and saves it with the exit command ("FILE", "4", "OUT"), its
standard output written to a file; each run is checked as the tests check it
(exit status, screen, saved records) unless --no-check is given.

For every case and scale the run is repeated --repeat times. Wall time is
taken from the start of the process to its exit. The peak resident set size
comes from os.wait4 on the process id; the figure of a child of this script
starts at this script's own size (a process keeps its peak over an exec), so
when GNU time (/usr/bin/time) is installed the program runs under it, a
process of about 1 MiB, and its figure for the program is used. The best time is used
(other work on the machine can only make a run slower). A run on an empty data
file gives the start-up time, which is subtracted before the net ratio is
taken: a load that is linear in its file has a net time ratio close to the
scale ratio. A net ratio above 1.5 times the scale ratio is flagged; with
--strict a flag makes the script exit 1.

    bench/hostile_files.py --program build/tavrik [--scales 1,4] [--repeat 5]
                           [--case NAME ...] [--no-check] [--strict]
"""

import argparse
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

# The tests' generators and checks, loaded by path: this script has their name.
_TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                      "hostile", "hostile_files.py")
_found = importlib.util.spec_from_file_location("hostile_file_cases", _TESTS)
hostile_files = importlib.util.module_from_spec(_found)
sys.dont_write_bytecode = True  # nothing written into the source tree
_found.loader.exec_module(hostile_files)


GNU_TIME = "/usr/bin/time"


def timed_run(program, work, scratch):
    """One run in `work`: (seconds, peak RSS in KiB, status, stdout, stderr)."""
    answers = os.path.join(scratch, "answers")
    with open(answers, "wb") as f:
        f.write(hostile_files.ANSWERS)
    out_path = os.path.join(scratch, "stdout")
    err_path = os.path.join(scratch, "stderr")
    rss_path = os.path.join(scratch, "rss")
    command = [program]
    if os.access(GNU_TIME, os.X_OK):
        command = [GNU_TIME, "-q", "-f", "%M", "-o", rss_path] + command
    with open(answers, "rb") as stdin, open(out_path, "wb") as out, \
         open(err_path, "wb") as err:
        start = time.perf_counter()
        proc = subprocess.Popen(command, stdin=stdin, stdout=out, stderr=err,
                                cwd=work, env=hostile_files.environment(False))
        _, wait_status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(wait_status)
    if command[0] == GNU_TIME:
        with open(rss_path) as f:
            usage_kib = int(f.read().split()[-1])
    else:
        usage_kib = usage.ru_maxrss
    with open(out_path, "rb") as f:
        stdout = f.read()
    with open(err_path, "rb") as f:
        stderr = f.read()
    return seconds, usage_kib, proc.returncode, stdout, stderr


def measure(case, program, scratch, repeat, check):
    """Best time and largest peak RSS over `repeat` runs of one case."""
    work = os.path.join(scratch, "work")
    os.mkdir(work)
    try:
        hostile_files.write_data(work, case)
        before = sorted(os.listdir(work))
        best, peak = None, 0
        for _ in range(repeat):
            seconds, rss, status, stdout, stderr = timed_run(program, work, scratch)
            if check:
                problems = hostile_files.check_run(case, work, (status, stdout, stderr),
                                                   False, before + ["OUT"])
                if problems:
                    raise RuntimeError("%s: %s" % (case.name, "\n".join(problems)))
            out = os.path.join(work, "OUT")
            if os.path.exists(out):
                os.unlink(out)
            best = seconds if best is None else min(best, seconds)
            peak = max(peak, rss)
        size = os.path.getsize(os.path.join(work, "FILE"))
        return best, peak, size
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--scales", default="1,4",
                        help="two size factors, the tests' sizes being 1 (default 1,4)")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--case", action="append",
                        choices=sorted(f.__name__ for f in hostile_files.loading_cases()))
    parser.add_argument("--no-check", action="store_true",
                        help="do not check the screen and the saved file")
    parser.add_argument("--strict", action="store_true",
                        help="exit 1 when a case grows faster than linearly")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    small, large = (float(s) for s in args.scales.split(","))
    factor = large / small
    builders = [hostile_files.CASES_BY_NAME[n] for n in args.case] if args.case \
        else hostile_files.loading_cases()

    scratch = tempfile.mkdtemp(prefix="tavrik-hostile-bench-")
    try:
        empty = hostile_files.Case("empty", "an empty data file", b"", [])
        startup, startup_rss, _ = measure(empty, program, scratch, args.repeat,
                                          not args.no_check)
        print("program: %s" % program)
        print("start-up (empty data file): %.3f s, peak RSS %.1f MiB; "
              "scales %g and %g; best of %d runs" % (
                  startup, startup_rss / 1024, small, large, args.repeat))
        print()
        header = ("%-36s %9s %9s %8s %8s %7s %7s %9s %9s %6s" % (
            "case", "MB small", "MB large", "s small", "s large", "ratio",
            "net", "RSS small", "RSS large", "flag"))
        print(header)
        print("-" * len(header))
        flagged = []
        fixed = []
        for build in builders:
            # NUL bytes and invalid GBK come as small files of one size: they
            # are timed once, below the table.
            if len(build(0).data) == len(build(0.001).data):
                fixed.append(build)
                continue
            figures = []
            for scale in (small, large):
                case = build(scale)
                figures.append(measure(case, program, scratch, args.repeat,
                                       not args.no_check))
                del case
            (t1, r1, s1), (t2, r2, s2) = figures
            net1, net2 = max(t1 - startup, 1e-4), max(t2 - startup, 1e-4)
            net = net2 / net1
            flag = ""
            # Below 10 ms of work the net figure is mostly noise.
            if net2 > 0.01 and net > 1.5 * factor:
                flag = "SUPER"
                flagged.append(build.__name__)
            print("%-36s %9.1f %9.1f %8.3f %8.3f %7.2f %7.2f %8.1fM %8.1fM %6s" % (
                build.__name__, s1 / 1e6, s2 / 1e6, t1, t2, t2 / t1, net,
                r1 / 1024, r2 / 1024, flag), flush=True)
        print()
        print("ratio: large/small wall time; net: the same after subtracting the "
              "start-up time; the file sizes grow %gx." % factor)
        for build in fixed:
            t, r, size = measure(build(small), program, scratch, args.repeat,
                                 not args.no_check)
            print("one size only: %-28s %7d bytes %8.3f s %8.1fM" % (
                build.__name__, size, t, r / 1024))
        if flagged:
            print("growing faster than linearly: %s" % ", ".join(flagged))
            return 1 if args.strict else 0
        print("every case grows at most 1.5 times linearly.")
        return 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
