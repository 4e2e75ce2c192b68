#!/usr/bin/env python3
"""Times check and UTF-8 data files against the dialogue's load and save.

One catalogue of N records (generate_catalogue.py, 1M by default) is written
in GBK, in UTF-8, in UTF-8 with the byte-order mark, and in ASCII alone (its
Chinese characters replaced by letters). Each run is a fresh process, timed
from start to exit, with its peak resident set taken by GNU time; each runs
--repeat times, and the median and the best are shown (the ratios of the
best times count: other work on the machine can only make a run slower):

  load+save      tavrik FILE, the exit command saving to a new file
  check          tavrik check FILE
  load+save gbk  the same with --file-encoding=gbk, which skips looking at
                 the bytes for the encoding

Every load+save must save the data file byte for byte (the UTF-8 files in
UTF-8, the mark kept), and every check must end with status 0 and sum up N
records. The ASCII file is valid UTF-8 with no byte above 0x7F, so finding
its encoding reads all of it: the gap between its two load+save rows is the
cost of that scan; a GBK file shows that it is no UTF-8 at its first Chinese
character, so its two rows differ by a read of 64 KiB at most.

    check_and_utf8.py --program build/tavrik [--records 1000000] [--repeat 5]
"""

import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_catalogue  # noqa: E402


GNU_TIME = "/usr/bin/time"


def run(cmd, stdin, stdout_path, cwd):
    """Runs cmd once under GNU time, which forks it from a process of about
    1 MiB: (status, wall seconds, peak RSS in MiB)."""
    with open(stdout_path, "wb") as out:
        t0 = time.perf_counter()
        proc = subprocess.run([GNU_TIME, "-f", "@@ %x %M"] + cmd, input=stdin, stdout=out,
                              stderr=subprocess.PIPE, cwd=cwd,
                              env=dict(os.environ, LC_ALL="C"))
        wall = time.perf_counter() - t0
    lines = proc.stderr.decode("latin-1").splitlines()
    fields = [l for l in lines if l.startswith("@@ ")][-1].split()
    for line in lines:
        if not line.startswith("@@ "):
            sys.stderr.write(line + "\n")
    return int(fields[1]), wall, int(fields[2]) / 1024.0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--records", type=int, default=1000000)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit("check_and_utf8.py: %s is missing: scripts/setup.sh bench installs it" % GNU_TIME)
    program = os.path.abspath(args.program)
    work = tempfile.mkdtemp(prefix="tavrik-bench-check-")
    failed = False
    try:
        gbk_path = os.path.join(work, "gbk.txt")
        generate_catalogue.generate(args.records, gbk_path, seed=1)
        with open(gbk_path, "rb") as f:
            gbk = f.read()
        text = gbk.decode("gbk")
        files = {
            "gbk": gbk,
            "utf-8": text.encode("utf-8"),
            "utf-8 + mark": b"\xef\xbb\xbf" + text.encode("utf-8"),
            "ascii": "".join(c if c < "\x80" else "x" for c in text).encode("ascii"),
        }
        for name, data in files.items():
            with open(os.path.join(work, name.replace(" ", "")), "wb") as f:
                f.write(data)
        print("%d records; data file: %.1f MB (GBK), %.1f MB (UTF-8)" % (
            args.records, len(files["gbk"]) / 1e6, len(files["utf-8"]) / 1e6))
        names = list(files)
        del gbk, text, files
        print("%-14s %-14s %9s %9s %10s" % ("file", "run", "median", "best", "peak RSS"))
        rows = {}
        for name in names:
            path = name.replace(" ", "")
            scenarios = [
                ("load+save", [program, path], b"4\nout.txt\n"),
                ("check", [program, "check", path], b""),
            ]
            if name in ("gbk", "ascii"):
                scenarios.append(("load+save gbk", [program, "--file-encoding=gbk", path],
                                  b"4\nout.txt\n"))
            for label, cmd, stdin in scenarios:
                walls, peaks = [], []
                for _ in range(args.repeat):
                    out_path = os.path.join(work, "out.txt")
                    if os.path.exists(out_path):
                        os.unlink(out_path)
                    status, wall, peak = run(cmd, stdin, os.path.join(work, "stdout"), work)
                    walls.append(wall)
                    peaks.append(peak)
                    if status != 0:
                        print("FAIL %s %s: status %d" % (name, label, status))
                        failed = True
                    if label.startswith("load+save"):
                        if not filecmp.cmp(out_path, os.path.join(work, path), shallow=False):
                            print("FAIL %s %s: the save is not the data file" % (name, label))
                            failed = True
                    else:
                        with open(os.path.join(work, "stdout"), "rb") as f:
                            last = f.read().decode("ascii", "replace").splitlines()[-1]
                        if ": %d records (" % args.records not in last:
                            print("FAIL %s check: %s" % (name, last))
                            failed = True
                rows[(name, label)] = (statistics.median(walls), min(walls), max(peaks))
                print("%-14s %-14s %8.3fs %8.3fs %7.1f MiB" % (
                    name, label, statistics.median(walls), min(walls), max(peaks)))
        print()
        for name in names:
            save = rows[(name, "load+save")]
            check = rows[(name, "check")]
            print("%-14s check / load+save: %.2fx time (best), %.2fx (median), %.2fx peak RSS" % (
                name, check[1] / save[1], check[0] / save[0], check[2] / save[2]))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
