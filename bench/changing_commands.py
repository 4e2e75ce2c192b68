#!/usr/bin/env python3
"""Times the commands that change the catalogue against the dialogue's load
and save of the same file.

On a generated catalogue of --size records (generate_catalogue.py), best of
--repeat runs, each a fresh process on a fresh copy of the data file:

  load_save  the dialogue: the data file named on the command line, command 4
             saving over it
  lend       tavrik lend FILE --where=title=T --where=isbn=I (one item, the first book; return
             when it is lent)
  set        tavrik set FILE --where=title=T --where=isbn=I year=2000 rating=GOLD
  import     tavrik import FILE CSV, CSV being list --format=csv of a
             generated catalogue of --rows records

and the ratios lend/load_save and set/load_save (at most 1.5) and
import/load_save (at most 2). Each run is checked: exit status 0, and the
data file afterwards holds the change (lend: the status line; set: the two
fields; import: --size + --rows records). Exit status 1 when a check fails,
or with --strict when a ratio is above its bound.

    changing_commands.py --program TAVRIK [--size N] [--rows N] [--repeat N]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import generate_catalogue  # noqa: E402

BOUNDS = {"lend": 1.5, "set": 1.5, "import": 2.0}


def environment():
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
    env["LC_ALL"] = "C"
    return env


def timed(command, cwd, stdin=b""):
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, env=environment(), input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return time.perf_counter() - start, done


def first_record(path):
    """The conditions that pick the first record (a book: its title and
    ISBN), and its status."""
    with open(path, "rb") as f:
        lines = [f.readline().rstrip(b"\n") for _ in range(7)]
    return [b"--where=title=" + lines[1], b"--where=isbn=" + lines[6]], lines[4]


def count_records(path):
    with open(path, "rb") as f:
        return sum(1 for line in f if line in (b"BOOK\n", b"PAINTING\n", b"VIDEO\n"))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--size", type=int, default=1000000)
    ap.add_argument("--rows", type=int, default=100000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--strict", action="store_true")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    work = tempfile.mkdtemp(prefix="tavrik-bench-changing-")
    problems = []
    try:
        base = os.path.join(work, "base.txt")
        generate_catalogue.generate(args.size, base, seed=1)
        rows = os.path.join(work, "rows.txt")
        generate_catalogue.generate(args.rows, rows, seed=2)
        csv = os.path.join(work, "rows.csv")
        with open(csv, "wb") as out:
            subprocess.run([program, "list", rows, "--format=csv"], stdout=out, check=True,
                           env=environment())
        pick, status = first_record(base)
        # lend when the first record is not lent, else return.
        lend = b"lend" if status == b"AVAILABLE" else b"return"
        data = os.path.join(work, "data.txt")
        scenarios = [
            ("load_save", [program, "data.txt"], b"4\ndata.txt\n"),
            ("lend", [program, lend, b"data.txt"] + pick, b""),
            ("set", [program, b"set", b"data.txt"] + pick + [b"year=2000", b"rating=GOLD"], b""),
            ("import", [program, "import", "data.txt", csv], b""),
        ]
        best = {}
        for name, command, stdin in scenarios:
            for _ in range(args.repeat):
                shutil.copyfile(base, data)
                seconds, done = timed(command, work, stdin)
                if done.returncode != 0:
                    problems.append("%s: exit status %d: %r" % (name, done.returncode,
                                                                done.stderr[-300:]))
                    continue
                best[name] = min(best.get(name, seconds), seconds)
            with open(data, "rb") as f:
                head = f.read(4096).split(b"\n")
            if name == "lend" and head[4] == status:
                problems.append("lend: the first record's status line is %r" % head[4])
            if name == "set" and (head[7] != b"2000" or head[3] != b"GOLD"):
                problems.append("set: the first record reads %r" % head[:9])
            if name == "import" and count_records(data) != args.size + args.rows:
                problems.append("import: %d records" % count_records(data))
        print("%d records, %d rows imported, best of %d" % (args.size, args.rows, args.repeat))
        for name, _, _ in scenarios:
            if name not in best:
                continue
            line = "%-10s %7.3f s" % (name, best[name])
            if name in BOUNDS and "load_save" in best:
                ratio = best[name] / best["load_save"]
                line += "   %.2fx load_save (at most %.1fx)" % (ratio, BOUNDS[name])
                if ratio > BOUNDS[name] and args.strict:
                    problems.append("%s: %.2fx load_save" % (name, ratio))
            print(line)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print("  " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
