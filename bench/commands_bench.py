#!/usr/bin/env python3
"""Times the commands against the dialogue on one generated catalogue.

For each size: the dialogue's load and save of the catalogue (the program
started on the data file, command 4 saving it to a new file), then `list` of
the whole catalogue as CSV, JSON Lines and text, and as CSV sorted by
author and year, each written to a file. Every run is a fresh process; the
best wall time of the repeats is kept, and peak RSS (the median) comes from
GNU time (/usr/bin/time) or, without it, a small forking wrapper. The table
gives each command's time and peak against the load and save's; the targets
are a CSV list in at most twice the time of the load and save, and within
its memory (1%, the peaks' own variation).

Checks on every run: the exit status is 0; the saved file equals the data
file; the CSV has one row per record and a header.

Exit status: 0 when the runs passed their checks (and, with --strict, met
the targets), 1 otherwise.
"""

import argparse
import os
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate_catalogue  # noqa: E402
import run_benchmarks  # noqa: E402  (run_once, the timing backends)

# (key, what it is, the arguments after the program; None: the dialogue)
SCENARIOS = [
    ("load_save", "dialogue: load, command 4 saves", None),
    ("list_csv", "list --format=csv --output", ["--format=csv"]),
    ("list_csv_gbk", "list --format=csv --encoding=gbk", ["--format=csv", "--encoding=gbk"]),
    ("list_json", "list --format=json", ["--format=json"]),
    ("list_text", "list (text)", []),
    ("list_csv_sorted", "list --format=csv --sort=author,-year",
     ["--format=csv", "--sort=author,-year"]),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--sizes", default="1000000")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--strict", action="store_true", help="fail when a target is missed")
    args = ap.parse_args()
    program = os.path.abspath(args.program)
    backend = "gnu-time" if os.access(run_benchmarks.GNU_TIME, os.X_OK) else "wrapper"
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
    env["LC_ALL"] = "C"
    failures = []
    results = {}
    with tempfile.TemporaryDirectory(prefix="tavrik-commands-bench-") as work:
        for n in [int(s) for s in args.sizes.split(",")]:
            data = os.path.join(work, "data-%d.txt" % n)
            generate_catalogue.generate(n, data, seed=1)
            for key, _, options in SCENARIOS:
                runs = []
                for _ in range(args.repeat):
                    out = os.path.join(work, "out")
                    if os.path.exists(out):
                        os.remove(out)
                    screen = os.path.join(work, "screen")
                    if options is None:
                        # The data file on the command line, as a user starts it.
                        run = run_benchmarks.run_once(program, ("4\n%s\n" % out).encode(),
                                                      screen, backend, env, [data])
                        if run.status != 0 or not run_benchmarks.files_equal(out, data):
                            failures.append("%s %d: status %d or the saved file differs" % (
                                key, n, run.status))
                    else:
                        run = run_benchmarks.run_once(
                            program, b"", screen, backend, env,
                            ["list", data, "--output=" + out] + options)
                        if run.status != 0:
                            failures.append("%s %d: status %d" % (key, n, run.status))
                        elif key.startswith("list_csv") and count_lines(out) != n + 1:
                            failures.append("%s %d: %d lines" % (key, n, count_lines(out)))
                    runs.append(run)
                best = min(r.wall for r in runs)
                rss = statistics.median(r.rss_kib for r in runs) / 1024
                results[(key, n)] = (best, rss)
                print("%-16s %8d  %7.2f s  %7.1f MiB" % (key, n, best, rss), flush=True)
            base_time, base_rss = results[("load_save", n)]
            print("\nagainst load_save at %d records:" % n)
            for key, what, _ in SCENARIOS[1:]:
                t, rss = results[(key, n)]
                print("  %-40s time x%.2f  peak x%.2f" % (what, t / base_time, rss / base_rss))
            t, rss = results[("list_csv", n)]
            # Peaks that differ by less than 1% are the same: the page
            # counts of two runs of one program vary by that much.
            if t > 2 * base_time or rss > 1.01 * base_rss:
                message = "list_csv %d: time x%.2f, peak x%.2f (targets: x2, x1)" % (
                    n, t / base_time, rss / base_rss)
                print("MISSED " + message)
                if args.strict:
                    failures.append(message)
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


def count_lines(path):
    with open(path, "rb") as f:
        return sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))


if __name__ == "__main__":
    sys.exit(main())
