#!/usr/bin/env python3
"""Times whole runs of the catalogue program on large generated catalogues.

For each size N (by default 10k, 100k and 1M records) one catalogue is
generated into a temporary folder (generate_catalogue.py, fixed seed), then
each scenario below runs the program as a fresh process with its dialogue
piped to standard input and its standard output written to a file:

  load_save      load, then the exit command saves to a new file
  list_all       command 3: books, no condition twice, empty sort answer,
                 "n" at --more--; then save
  sort_author    the same listing sorted by "2>3<" (author descending,
                 rating ascending)
  sort_year      the same listing sorted by "7>" (year descending)
  rating_trace   command 3: books with a rating that no item has, so the
                 match test writes its trace line once for every book; then
                 save
  delete_first   command 2: all books, entry 1 deleted; then save

Every run must exit with status 0 and save the expected catalogue: the data
file byte for byte, or for delete_first the data file without its first
record (a book). The listings must show one "--more--" after entries 1 to 4,
and those entries must be the first four books in file order, or, when
sorted, carry the four greatest keys (computed here from the data file);
rating_trace must print one trace line per book and delete_first its
deletion message. A failed check makes the script exit 1.

Wall time is taken around the whole process (start to exit, including the
freeing of the catalogue at exit); the peak resident set size of the program
comes from GNU time (/usr/bin/time) when it is installed, which forks the
program from a process of about 1 MiB, or else from a small Python wrapper
process, whose own pages (a few MiB) set a floor under the figure. Each
scenario runs --repeat times; the progress lines give the median and the best
time, the table and the scaling check use the best time (other work on the
machine can only make a run slower).

At the end, for each scenario, the best-time ratio between the two largest sizes
is compared with the ratio of the sizes: more than 1.3 times the linear ratio
(1.6 times for the sorting scenarios, which may grow as n log n) is flagged.
Flags are reported but fail the script only with --strict-scaling.

    run_benchmarks.py --program build-x/tavrik [--sizes 10000,100000,1000000]
                      [--repeat 3] [--json results.json] [--keep DIR]
"""

import argparse
import datetime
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
import generate_catalogue  # noqa: E402

GNU_TIME = "/usr/bin/time"

# The console's code: "gbk" (the program's own bytes, under LC_ALL=C) or
# "utf8" (under LC_ALL=C.UTF-8, where the program converts its console).
CONSOLE = {"gbk": ("C", "gbk"), "utf8": ("C.UTF-8", "utf-8")}
console_encoding = "gbk"

TRACE = "this："
DELETED = "1记录项已被删除！"
ABSENT = generate_catalogue.ABSENT_RATING

# Each dialogue is given the data file and the save file; after each command
# come the two characters of the pause (Enter twice, or the line end left by
# the deletion number and one Enter).
LISTING = "{data}\n3\n1\n1\n1\n{order}\nn\n\n\n4\n{out}\n"
SCENARIOS = [
    ("load_save", "load + save", "{data}\n4\n{out}\n", False),
    ("list_all", "list all books", LISTING.replace("{order}", ""), False),
    ("sort_author", "list sorted 2>3<", LISTING.replace("{order}", "2>3<"), True),
    ("sort_year", "list sorted 7>", LISTING.replace("{order}", "7>"), True),
    ("rating_trace", "rating search, trace per book",
     "{data}\n3\n1\n4\n" + ABSENT + "\n1\n\n\n\n4\n{out}\n", False),
    ("delete_first", "delete entry 1 + save", "{data}\n2\n1\n1\n1\n\nn\n1\n\n4\n{out}\n", False),
]

WRAPPER = r"""
import os, resource, sys, time
t0 = time.perf_counter()
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
_, status = os.waitpid(pid, 0)
wall = time.perf_counter() - t0
ru = resource.getrusage(resource.RUSAGE_CHILDREN)
code = os.waitstatus_to_exitcode(status)
sys.stderr.write("\n@@ %d %f %f %d\n" % (code, ru.ru_utime, ru.ru_stime, ru.ru_maxrss))
"""


class Run:
    def __init__(self, status, wall, user, sys_, rss_kib):
        self.status, self.wall, self.user, self.sys, self.rss_kib = status, wall, user, sys_, rss_kib


# The command that runs the program before its path (--runner), such as
# wine64 for the Windows build: then the times and the peak are the runner's
# process, which holds the program.
RUNNER = []


def run_once(program, stdin_bytes, stdout_path, backend, env=None, arguments=()):
    """Runs the program once, with `arguments` on its command line; returns a
    Run."""
    if backend == "gnu-time":
        cmd = [GNU_TIME, "-f", "@@ %x %U %S %M"] + RUNNER + [program] + list(arguments)
    else:
        cmd = [sys.executable, "-S", "-c", WRAPPER] + RUNNER + [program] + list(arguments)
    with open(stdout_path, "wb") as out:
        t0 = time.perf_counter()
        proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=out, stderr=subprocess.PIPE,
                                env=env)
        _, err = proc.communicate(stdin_bytes)
        wall = time.perf_counter() - t0
    lines = [l for l in err.decode("latin-1").splitlines() if l.startswith("@@ ")]
    if not lines:
        raise RuntimeError("no measurement from %s: %r" % (cmd[0], err[-500:]))
    fields = lines[-1].split()
    status = int(fields[1])
    # GNU time's %x is the exit status; a death by a signal shows in its
    # message instead.
    if backend == "gnu-time" and "Command terminated by signal" in err.decode("latin-1"):
        status = -1
    return Run(status, wall, float(fields[2]), float(fields[3]), int(fields[4]))


def files_equal(path, expected_path, skip=0):
    """True if the file at path equals the file at expected_path from byte
    offset skip on."""
    if os.path.getsize(path) != os.path.getsize(expected_path) - skip:
        return False
    with open(path, "rb") as a, open(expected_path, "rb") as b:
        b.seek(skip)
        while True:
            x = a.read(1 << 20)
            y = b.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def count_in_file(path, needle):
    """Occurrences of needle in the file, read in blocks."""
    count = 0
    keep = len(needle) - 1
    tail = b""
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 20)
            if not block:
                return count
            # The tail is shorter than the needle, so no occurrence is counted
            # twice, and one split across two blocks is still found.
            data = tail + block
            count += data.count(needle)
            tail = data[-keep:] if keep else b""


def count_records(path):
    n = 0
    with open(path, "rb") as f:
        at_record_start = True
        for line in f:
            if at_record_start and line in (b"BOOK\n", b"PAINTING\n", b"VIDEO\n"):
                n += 1
                at_record_start = False
            elif line == b"\n":
                at_record_start = True
    return n


def read_books(path):
    """(title, author, rating, year) of every book of a data file written in
    the program's own form, in file order."""
    books = []
    with open(path, "rb") as f:
        for line in f:
            if line == b"BOOK\n":
                fields = [next(f)[:-1] for _ in range(8)]
                books.append((fields[0], fields[1], fields[2], int(fields[6])))
            elif line in (b"VIDEO\n", b"PAINTING\n"):
                for _ in range(7):
                    next(f)
    return books


def expected_screen(key, books):
    """What the first screen (entries 1 to 4) of a listing must show, as the
    fields that the scenario's order determines."""
    if key == "list_all" or key == "delete_first":
        return [b[0] for b in books[:4]]
    if key == "sort_author":
        # Author descending, rating ascending; ties are left in any order, so
        # only the two keys are compared.
        ordered = sorted(books, key=lambda b: b[2])
        ordered.sort(key=lambda b: b[1], reverse=True)
        return [(b[1], b[2]) for b in ordered[:4]]
    if key == "sort_year":
        return sorted((b[3] for b in books), reverse=True)[:4]
    return None


def shown_screen(key, stdout_path):
    """The fields of the entries on the first screen of the listing."""
    with open(stdout_path, "rb") as f:
        text = f.read()
    if console_encoding != "gbk":
        text = text.decode(console_encoding, "replace").encode("gb18030", "replace")
    entries = []
    marker = "標題:《".encode("gbk")
    author_at = "作者:".encode("gbk")
    rating_at = " 評級:".encode("gbk")
    status_at = " 借出狀態:".encode("gbk")
    year_at = "出版年份:".encode("gbk")
    pos = text.find(marker)
    while pos >= 0:
        end = text.find(b"\n\n", pos)
        entry = text[pos:end]
        lines = entry.split(b"\n")
        title = lines[0][len(marker):-len("》".encode("gbk"))]
        who = lines[1]
        author = who[len(author_at):who.index(rating_at)]
        rating = who[who.index(rating_at) + len(rating_at):who.index(status_at)]
        year = int(lines[3][len(year_at):lines[3].index(b"\t")])
        if key in ("list_all", "delete_first"):
            entries.append(title)
        elif key == "sort_author":
            entries.append((author, rating))
        else:
            entries.append(year)
        pos = text.find(marker, end)
    return entries


def readable(value):
    """A listing's fields as text for a message (GBK bytes decoded)."""
    if isinstance(value, bytes):
        return value.decode("gbk", "replace")
    if isinstance(value, (list, tuple)):
        return "[" + ", ".join(readable(v) for v in value) + "]"
    return str(value)


def check_run(key, run, out_path, data_path, stdout_path, info, n, books):
    """Returns a list of failure texts for one run."""
    problems = []
    if run.status != 0:
        problems.append("exit status %d" % run.status)
    if not os.path.exists(out_path):
        problems.append("no saved file")
        return problems
    expected_records = n - 1 if key == "delete_first" else n
    skip = info["first_record_bytes"] if key == "delete_first" else 0
    if not files_equal(out_path, data_path, skip):
        got = count_records(out_path)
        problems.append("saved file differs from the expected catalogue "
                        "(%d records, expected %d)" % (got, expected_records))
    if key == "rating_trace":
        traces = count_in_file(stdout_path, TRACE.encode(console_encoding))
        if traces != info["BOOK"]:
            problems.append("%d trace lines, expected %d (one per book)" % (traces, info["BOOK"]))
    if key == "delete_first" and count_in_file(stdout_path, DELETED.encode(console_encoding)) != 1:
        problems.append("no deletion message")
    expected = expected_screen(key, books) if books is not None else None
    if expected is not None:
        try:
            shown = shown_screen(key, stdout_path)
        except (ValueError, IndexError) as e:
            shown = ["unreadable listing: %s" % e]
        if shown != expected:
            problems.append("first screen shows %s, expected %s"
                            % (readable(shown[:4]), readable(expected)))
        if count_in_file(stdout_path, b"--more--") != 1:
            problems.append("expected exactly one --more--")
    return problems


def human(n):
    for unit, div in (("M", 1000000), ("k", 1000)):
        if n >= div and n % div == 0:
            return "%d%s" % (n // div, unit)
    return str(n)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True, help="the tavrik executable")
    ap.add_argument("--sizes", default="10000,100000,1000000",
                    help="comma-separated record counts (default %(default)s)")
    ap.add_argument("--repeat", type=int, default=3, help="runs per scenario (median reported)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--scenarios", default=",".join(s[0] for s in SCENARIOS),
                    help="comma-separated subset of the scenarios")
    ap.add_argument("--backend", choices=("auto", "gnu-time", "wrapper"), default="auto",
                    help="how the peak RSS is measured")
    ap.add_argument("--console", choices=sorted(CONSOLE), default="gbk",
                    help="run under LC_ALL=C (gbk, the default) or LC_ALL=C.UTF-8 (utf8)")
    ap.add_argument("--runner", default="",
                    help="a command that runs the program, such as wine64 for the "
                         "Windows build (split at spaces; the first word is looked up on PATH)")
    ap.add_argument("--json", help="also write the results to this file")
    ap.add_argument("--keep", help="generate into this folder and keep the files")
    ap.add_argument("--strict-scaling", action="store_true",
                    help="exit 1 when a scenario scales clearly worse than expected")
    args = ap.parse_args(argv)

    program = os.path.abspath(args.program)
    RUNNER[:] = args.runner.split()
    if RUNNER:
        RUNNER[0] = shutil.which(RUNNER[0]) or RUNNER[0]
    if not os.access(program, os.X_OK):
        ap.error("not an executable: %s" % program)
    sizes = [int(s) for s in args.sizes.split(",") if s.strip()]
    if any(n < 100 for n in sizes):
        ap.error("sizes below 100 records do not page and break the dialogues")
    wanted = args.scenarios.split(",")
    scenarios = [s for s in SCENARIOS if s[0] in wanted]
    unknown = set(wanted) - {s[0] for s in SCENARIOS}
    if unknown:
        ap.error("unknown scenarios: %s" % ", ".join(sorted(unknown)))
    global console_encoding
    locale_name, console_encoding = CONSOLE[args.console]
    env = dict(os.environ)
    for name in ("LC_ALL", "LC_CTYPE", "LANG"):
        env.pop(name, None)
    env["LC_ALL"] = locale_name
    backend = args.backend
    if backend == "auto":
        backend = "gnu-time" if os.access(GNU_TIME, os.X_OK) else "wrapper"

    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        work = os.path.abspath(args.keep)
    else:
        work = tempfile.mkdtemp(prefix="tavrik-bench-")
    if any(c.isspace() for c in work):
        ap.error("the work folder must not contain blanks: %s" % work)

    print("program: %s" % program)
    print("machine: %s, %d cores (the program loads and saves on up to eight), %s"
          % (platform.machine(), os.cpu_count() or 0, platform.platform()))
    print("peak RSS from: %s; repeats: %d; seed: %d; console: LC_ALL=%s"
          % (backend, args.repeat, args.seed, locale_name))
    print("date: %s" % datetime.date.today().isoformat())
    floor = run_once("/bin/true", b"", os.devnull, backend).rss_kib
    print("peak RSS of /bin/true under the same measurement: %d KiB" % floor)
    print()

    results = []  # dicts
    failures = []
    try:
        for n in sizes:
            data = os.path.join(work, "catalogue-%d.txt" % n)
            t0 = time.perf_counter()
            info = generate_catalogue.generate(n, data, args.seed)
            print("N=%s: generated %d books, %d videos, %d paintings, %.1f MB in %.1f s"
                  % (human(n), info["BOOK"], info["VIDEO"], info["PAINTING"],
                     info["bytes"] / 1e6, time.perf_counter() - t0), flush=True)
            books = read_books(data)
            for key, label, dialogue, _ in scenarios:
                runs = []
                for rep in range(args.repeat):
                    out = os.path.join(work, "saved-%d-%s.txt" % (n, key))
                    stdout_path = os.path.join(work, "stdout-%d-%s.txt" % (n, key))
                    if os.path.exists(out):
                        os.remove(out)
                    stdin = dialogue.format(data=data, out=out).encode("gbk")
                    run = run_once(program, stdin, stdout_path, backend, env)
                    problems = check_run(key, run, out, data, stdout_path, info, n, books)
                    for p in problems:
                        failures.append("N=%s %s run %d: %s" % (human(n), key, rep + 1, p))
                    runs.append(run)
                    for path in (out, stdout_path):
                        if os.path.exists(path):
                            os.remove(path)
                res = {
                    "n": n, "scenario": key, "label": label,
                    "wall_s": statistics.median(r.wall for r in runs),
                    "wall_min_s": min(r.wall for r in runs),
                    "user_s": statistics.median(r.user for r in runs),
                    "sys_s": statistics.median(r.sys for r in runs),
                    "rss_kib": statistics.median(r.rss_kib for r in runs),
                    "ok": all(r.status == 0 for r in runs),
                }
                res["rss_bytes_per_record"] = res["rss_kib"] * 1024.0 / n
                results.append(res)
                print("  %-14s %8.3f s  (min %.3f, user %.2f, sys %.2f)  peak %7.1f MiB  %6.0f B/record"
                      % (key, res["wall_s"], res["wall_min_s"], res["user_s"], res["sys_s"],
                         res["rss_kib"] / 1024.0, res["rss_bytes_per_record"]), flush=True)
            os.remove(data)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)

    # The table: the best of the repeats, which other work on the machine
    # can only make slower.
    print()
    print("wall time (best of %d runs) and peak RSS in MiB (median):" % args.repeat)
    head = "%-14s %-30s" % ("scenario", "what")
    for n in sizes:
        head += " %10s" % ("t " + human(n))
    for n in sizes:
        head += " %9s" % ("MiB " + human(n))
    print(head)
    print("-" * len(head))
    by = {(r["n"], r["scenario"]): r for r in results}
    for key, label, _, _ in scenarios:
        line = "%-14s %-30s" % (key, label)
        for n in sizes:
            line += " %9.3fs" % by[(n, key)]["wall_min_s"]
        for n in sizes:
            line += " %9.1f" % (by[(n, key)]["rss_kib"] / 1024.0)
        print(line)

    # Memory per record: the growth between the two largest sizes says what
    # one record costs, free of the fixed start-up pages.
    flags = []
    if len(sizes) >= 2:
        lo, hi = sorted(sizes)[-2], sorted(sizes)[-1]
        linear = hi / lo
        print()
        print("scaling from %s to %s (sizes x%.1f):" % (human(lo), human(hi), linear))
        print("%-14s %9s %8s %12s %16s" % ("scenario", "t ratio", "limit", "RSS ratio", "B/record (marg.)"))
        for key, _, _, sorting in scenarios:
            a, b = by[(lo, key)], by[(hi, key)]
            ratio = b["wall_min_s"] / a["wall_min_s"] if a["wall_min_s"] > 0 else float("inf")
            limit = linear * (1.6 if sorting else 1.3)
            marginal = (b["rss_kib"] - a["rss_kib"]) * 1024.0 / (hi - lo)
            mark = ""
            if ratio > limit:
                mark = "  <-- worse than %s" % ("n log n" if sorting else "linear")
                flags.append("%s: time x%.1f for x%.1f records" % (key, ratio, linear))
            print("%-14s %8.1fx %7.1fx %11.1fx %16.0f%s"
                  % (key, ratio, limit, b["rss_kib"] / a["rss_kib"], marginal, mark))

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"date": datetime.date.today().isoformat(), "backend": backend,
                       "console": locale_name,
                       "cores": os.cpu_count(), "results": results, "flags": flags,
                       "failures": failures}, f, indent=1)

    print()
    if failures:
        print("FAILED checks:")
        for f in failures:
            print("  " + f)
    else:
        print("all runs exited 0 and saved the expected catalogue")
    if flags:
        print("scaling flags:")
        for f in flags:
            print("  " + f)
    if failures or (flags and args.strict_scaling):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
