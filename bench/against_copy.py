#!/usr/bin/env python3
"""Load + save of the catalogue program against the machine's own floor.

For each size N (by default a million and ten million records) one
catalogue is generated (the Tavrik file of generate_peer_data.py, seed 1,
the catalogue of compare_peers.py) into a temporary folder, and two things are timed in turns, pair by pair:

  program   the program loads the file and the exit command saves it to a
            new file in the same folder (which it syncs, with the folder)
  cp+sync   cp of the same file to a new file in the same folder, then
            sync of the copy (coreutils' sync FILE: an fsync of it)

Each pair's ratio program / (cp+sync) is taken, so that a machine whose
speed drifts during the run moves both sides of a pair alike. The program's
peak resident set comes from GNU time (/usr/bin/time), which forks it from a
process of about 1 MiB, and is given as a multiple of the data file's size.
Every figure is printed as the median of --repeat runs (at least 5) with the
smallest and the largest, so that a noisy machine shows in the spread. The
load average before and after the runs says how busy the machine was.

Every run of the program must exit 0, write nothing on standard error and
save the data file byte for byte (compared in full after the first run of
each size, by size after the others); a failed check makes the script exit
1. The targets (at most 3.0x cp+sync, at most 4.0x the file in memory) are
printed with the figures; --strict makes a missed target exit 1 as well.

    against_copy.py --program build/tavrik [--sizes 1000000,10000000]
                    [--repeat 5] [--tmp DIR] [--json out.json]
                    [--also LABEL=PATH]

--also times another build of the program (an earlier commit's) in the same
turns, each of its runs paired with the same cp+sync as the program's, so
that both are measured under the same conditions.
"""

import argparse
import datetime
import filecmp
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_peer_data  # noqa: E402

GNU_TIME = "/usr/bin/time"
TARGET_TIME = 3.0
TARGET_MEMORY = 4.0


def run_program(program, data, out):
    """One load + save; returns (wall seconds, peak KiB, user + system)."""
    if os.path.exists(out):
        os.unlink(out)
    cmd = [GNU_TIME, "-f", "@@ %x %M %U %S", program]
    t0 = time.perf_counter()
    proc = subprocess.run(cmd, input=("%s\n4\n%s\n" % (data, out)).encode(),
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          env=dict(os.environ, LC_ALL="C"))
    wall = time.perf_counter() - t0
    err = proc.stderr.decode("latin-1").splitlines()
    marks = [line for line in err if line.startswith("@@ ")]
    others = [line for line in err if not line.startswith("@@ ")]
    if not marks or others:
        raise RuntimeError("program wrote on standard error: %r" % err[-5:])
    status, peak, user, system = marks[-1].split()[1:]
    if int(status) != 0:
        raise RuntimeError("program exited %s" % status)
    return wall, int(peak), float(user) + float(system)


def run_copy(data, copy):
    """cp then sync of the copy; returns wall seconds."""
    if os.path.exists(copy):
        os.unlink(copy)
    t0 = time.perf_counter()
    subprocess.run(["cp", data, copy], check=True)
    subprocess.run(["sync", copy], check=True)
    return time.perf_counter() - t0


def spread(values, fmt):
    values = sorted(values)
    return "%s  (%s to %s)" % (fmt % statistics.median(values), fmt % values[0], fmt % values[-1])


def load_average():
    try:
        return " ".join(open("/proc/loadavg").read().split()[:3])
    except OSError:
        return "?"


def transparent_huge_pages():
    try:
        return open("/sys/kernel/mm/transparent_hugepage/enabled").read().strip()
    except OSError:
        return "absent"


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--sizes", default="1000000,10000000")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--tmp", help="folder for the data files (default: a new temporary one)")
    ap.add_argument("--json", help="also write the figures here")
    ap.add_argument("--strict", action="store_true", help="exit 1 when a target is missed")
    ap.add_argument("--also", help="LABEL=PATH: another build timed in the same turns")
    args = ap.parse_args(argv)
    if args.repeat < 5:
        ap.error("--repeat must be at least 5: a median of fewer says little")
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("against_copy.py: GNU time (%s) is missing; scripts/setup.sh bench installs it"
                 % GNU_TIME)
    program = os.path.abspath(args.program)
    builds = [("program", program)]
    if args.also:
        label, _, path = args.also.partition("=")
        if not path:
            ap.error("--also takes LABEL=PATH")
        builds.append((label, os.path.abspath(path)))
    sizes = [int(s) for s in args.sizes.split(",")]

    tmp = tempfile.mkdtemp(prefix="tavrik-copy-", dir=args.tmp)
    results = {}
    missed = []
    try:
        print("date: %s UTC, %s, %d processors, kernel %s, transparent huge pages: %s" % (
            datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"), platform.machine(),
            os.cpu_count(), platform.release(), transparent_huge_pages()))
        print("load average before: %s" % load_average(), flush=True)
        for n in sizes:
            data = os.path.join(tmp, "data-%d.txt" % n)
            out = os.path.join(tmp, "saved-%d.txt" % n)
            copy = os.path.join(tmp, "copy-%d.txt" % n)
            generate_peer_data.generate(n, seed=1, tavrik=data)
            size = os.path.getsize(data)
            # One pair that is not counted: the file in the page cache, the
            # programs' pages and cp's mapped in.
            for _, path in builds:
                run_program(path, data, out)
                if not filecmp.cmp(data, out, shallow=False):
                    raise RuntimeError("%s: the saved file differs from the data file at N=%d"
                                       % (path, n))
            run_copy(data, copy)
            figures = {label: {"wall": [], "peak": [], "cpu": [], "ratio": []}
                       for label, _ in builds}
            copies = []
            for _ in range(args.repeat):
                floor = run_copy(data, copy)
                copies.append(floor)
                for label, path in builds:
                    wall, peak, cpu = run_program(path, data, out)
                    if os.path.getsize(out) != size:
                        raise RuntimeError("%s: the saved file's size differs at N=%d"
                                           % (path, n))
                    f = figures[label]
                    f["wall"].append(wall)
                    f["peak"].append(peak * 1024 / size)
                    f["cpu"].append(cpu)
                    f["ratio"].append(wall / floor)
            results[n] = {"bytes": size, "copy_sync_s": copies, "builds": figures}
            print("\nN=%d, data file %.1f MB, %d turns (median, smallest to largest):"
                  % (n, size / 1e6, args.repeat))
            print("  cp + sync              %s" % spread(copies, "%.3f s"))
            for label, _ in builds:
                f = figures[label]
                print("  %s:" % label)
                print("    load + save          %s" % spread(f["wall"], "%.3f s"))
                print("    user + system        %s" % spread(f["cpu"], "%.2f s"))
                print("    / cp + sync, by turn %s   target at most %.1fx"
                      % (spread(f["ratio"], "%.2fx"), TARGET_TIME))
                print("    peak RSS / file size %s   target at most %.1fx"
                      % (spread(f["peak"], "%.2fx"), TARGET_MEMORY), flush=True)
            ratios = figures["program"]["ratio"]
            peaks = figures["program"]["peak"]
            if statistics.median(ratios) > TARGET_TIME:
                missed.append("N=%d time" % n)
            if statistics.median(peaks) > TARGET_MEMORY:
                missed.append("N=%d memory" % n)
            for path in (data, out, copy):
                if os.path.exists(path):
                    os.unlink(path)
        print("\nload average after: %s" % load_average())
        print("targets: %s" % ("all met" if not missed else "missed: " + ", ".join(missed)))
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"date": datetime.date.today().isoformat(), "results": results}, f,
                          indent=1)
    except (RuntimeError, subprocess.CalledProcessError) as e:
        print("against_copy.py: %s" % e, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return 1 if missed and args.strict else 0


if __name__ == "__main__":
    sys.exit(main())
