#!/usr/bin/env python3
"""Times Tavrik against the tools a user might keep the same catalogue in:
GNU recutils (recsel) and SQLite (the sqlite3 shell), with cp as the floor.

For each size N (by default 100k and 1M records) generate_peer_data.py writes
one deterministic catalogue three ways: the Tavrik data file (GBK, the form
the program saves), a recutils file and a CSV file (both UTF-8, since recsel
and sqlite3 work on UTF-8 text). Every figure is a whole process, started
afresh, timed from start to exit, run --repeat times (default 5, the tools
taking turns) and reported as the median:

  load + save
    tavrik   loads the data file and leaves with command 4, saving to a new
             file (standard input piped, LC_ALL=C, the GBK console)
    cp       copies the data file
    recsel   writes every record of the .rec file to a file
    sqlite3  imports the CSV into a table of an in-memory database and
             writes the whole table out again as CSV
  search + sort (the books of a year range, by year descending)
    tavrik   loads, command 3: Book, attribute 8 (the year) with the range
             text "LO-HI", no second condition, sort answer "7>"; "n" at the
             first --more--, then command 4 saves to a new file
    recsel   -e "Kind = 'BOOK' && Year >= LO && Year <= HI" -S Year, output
             to a file; recsel sorts ascending only, so its order is the
             reverse (the sorting work is the same)
    sqlite3  imports the CSV, then SELECT * ... WHERE kind = 'BOOK' AND year
             BETWEEN LO AND HI ORDER BY year DESC, output to a file
  peak memory: the maximum resident set of each run; for tavrik it is also
    given as a multiple of the data file's size.

Tavrik's figures include work that the others skip: it writes the whole
catalogue at exit in both scenarios and syncs the saved file to disk; the
others write their output and exit. In the search, recsel and sqlite3 write
every match while tavrik shows the first four. All files stay in the page
cache; every process runs under LC_ALL=C.

Times are taken in this script around each process; the peak RSS comes from
GNU time (/usr/bin/time), which forks the measured program from a process of
about 1 MiB (a child forked straight from this script would inherit this
script's peak in its own). Without GNU time a small Python wrapper does the
same, with a floor of a few MiB. The launcher's own cost (about a
millisecond) is printed and is left in every time.

Checks, which make the script exit 1 when they fail:
- at --check-size records (default 2000), before any timing: the three files
  hold the same records; tavrik's saved file equals its data file, recsel's
  output holds the records of the .rec file, sqlite3's output the rows of the
  CSV; tavrik's listing, paged to the end with "y", holds exactly the books
  of the range (title and year, counted with their repeats) in year order,
  and so do recsel's and sqlite3's outputs;
- at every timed size: tavrik's match count (read off the question of
  command 2, run once untimed with the same search) equals the count of
  books in the range computed from the CSV, and equals the record count of
  recsel's and the row count of sqlite3's output in every run; every run
  exits 0; tavrik's saved file equals the data file and its first screen
  shows the four greatest years of the range; the peers' outputs of the load
  + save hold N records and their search outputs are in year order.

The table gives the medians, the ratios tavrik/peer, the memory multiple and
the growth of every figure from one size to the next; the targets section
compares the largest size with the project's goals. --json writes all of it,
each run included.

    compare_peers.py --program build-x/tavrik [--sizes 100000,1000000]
                     [--repeat 5] [--years 1990-2009] [--json out.json]
"""

import argparse
import collections
import csv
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
import generate_peer_data as gen  # noqa: E402
from run_benchmarks import WRAPPER, count_in_file, files_equal  # noqa: E402

GNU_TIME = "/usr/bin/time"
CLEAR = b"\x1b[H\x1b[2J"
ENTRY = "標題:《".encode("gbk")
TITLE_END = "》".encode("gbk")
YEAR_AT = "出版年份:".encode("gbk")
DELETE_QUESTION = "请输入你希望删除记录项，从1～".encode("gbk")

# The peers' commands; scripts/setup.sh bench installs them.
PEERS = ["recsel", "sqlite3"]

SQL_TABLE = ("CREATE TABLE item(kind TEXT, title TEXT, author TEXT, rating TEXT, "
             "status TEXT, publisher TEXT, isbn TEXT, year INTEGER, pages INTEGER, "
             "country TEXT, length INTEGER, width INTEGER, producer TEXT, "
             "duration INTEGER);\n")
assert SQL_TABLE.count(",") + 1 == len(gen.CSV_COLUMNS)

SCENARIOS = [("load_save", "load + save"), ("search_sort", "search + sort")]
TOOLS = {"load_save": ["tavrik", "cp", "recsel", "sqlite3"],
         "search_sort": ["tavrik", "recsel", "sqlite3"]}

# Goals for the largest size: (label, scenario, peer or None, limit).
TARGETS = [("load + save, tavrik / sqlite3", "load_save", "sqlite3", 0.25),
           ("load + save, tavrik / cp", "load_save", "cp", 15.0),
           ("search + sort, tavrik / sqlite3", "search_sort", "sqlite3", 0.5)]
RSS_TARGET = 4.0        # tavrik's peak RSS over its data file's size
GROWTH_TARGET = 1.2     # tavrik's time growth over the growth of N


class Failures(list):
    def check(self, ok, text):
        if not ok:
            self.append(text)
        return ok


# ---------------------------------------------------------------------------
# Setting up

def check_peers():
    """Stops with what to run when a peer's command is missing."""
    missing = [cmd for cmd in PEERS if shutil.which(cmd) is None]
    if missing:
        sys.exit("missing %s: run scripts/setup.sh bench" % ", ".join(missing))


def first_line(cmd):
    try:
        out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             timeout=30).stdout
        return out.decode("utf-8", "replace").splitlines()[0].strip()
    except (OSError, IndexError, subprocess.SubprocessError):
        return "unknown"


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem_kib = 0
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemTotal:"):
                    mem_kib = int(line.split()[1])
    except OSError:
        pass
    return {"cpus": os.cpu_count() or 0, "cpu_model": model,
            "memory_gib": round(mem_kib / 1048576.0, 1),
            "platform": platform.platform(), "machine": platform.machine()}


# ---------------------------------------------------------------------------
# The dialogues and commands

def tavrik_load_save(data, out):
    return ("%s\n4\n%s\n" % (data, out)).encode("gbk")


def tavrik_search(data, out, years, more):
    """Command 3 on the books of the range, sorted 7>. more: the answers at
    the --more-- questions (["n"] to stop at the first, ["y"] * k to page
    to the end of k + 1 screens)."""
    answers = "".join(a + "\n" for a in more)
    # After the listing, two characters for the pause, then the exit command.
    return ("%s\n3\n1\n8\n%d-%d\n1\n7>\n%s\n\n4\n%s\n"
            % (data, years[0], years[1], answers, out)).encode("gbk")


def tavrik_count(data, out, years, matches):
    """Command 2 with the same search, which asks for an entry from 1 to the
    number of matches; 0 deletes nothing."""
    more = "n\n" if matches > 4 else ""
    return ("%s\n2\n1\n8\n%d-%d\n1\n\n%s0\n\n4\n%s\n"
            % (data, years[0], years[1], more, out)).encode("gbk")


def recsel_expression(years):
    return "Kind = 'BOOK' && Year >= %d && Year <= %d" % years


def sql_load_save(csv_path, out):
    return (SQL_TABLE + ".import --csv --skip 1 %s item\n" % csv_path
            + ".headers on\n.mode csv\n.once %s\nSELECT * FROM item;\n" % out).encode()


def sql_search(csv_path, out, years):
    return (SQL_TABLE + ".import --csv --skip 1 %s item\n" % csv_path
            + ".headers on\n.mode csv\n.once %s\n" % out
            + "SELECT * FROM item WHERE kind = 'BOOK' AND year BETWEEN %d AND %d "
              "ORDER BY year DESC;\n" % years).encode()


def command(tool, scenario, files, out, years, program):
    """(argv, stdin bytes or None, stdout path or None) of one run."""
    if tool == "tavrik":
        if scenario == "load_save":
            return [program], tavrik_load_save(files["tavrik"], out), None
        return [program], tavrik_search(files["tavrik"], out, years, ["n"]), None
    if tool == "cp":
        return ["cp", files["tavrik"], out], None, None
    if tool == "recsel":
        if scenario == "load_save":
            return ["recsel", files["rec"]], None, out
        return (["recsel", "-e", recsel_expression(years), "-S", "Year", files["rec"]],
                None, out)
    if scenario == "load_save":
        return ["sqlite3", "-batch", "-bail"], sql_load_save(files["csv"], out), None
    return ["sqlite3", "-batch", "-bail"], sql_search(files["csv"], out, years), None


class Run:
    def __init__(self, status, wall, rss_kib):
        self.status, self.wall, self.rss_kib = status, wall, rss_kib


def run_measured(argv, stdin, stdout_path, launcher, env, timeout):
    """Runs argv once under the launcher; its standard output goes to
    stdout_path. Returns a Run."""
    if launcher == "gnu-time":
        cmd = [GNU_TIME, "-f", "@@ %x 0 0 %M"] + argv
    else:
        cmd = [sys.executable, "-S", "-c", WRAPPER] + argv
    with open(stdout_path, "wb") as out:
        t0 = time.perf_counter()
        proc = subprocess.Popen(cmd, stdin=subprocess.PIPE if stdin is not None else subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.PIPE, env=env)
        try:
            _, err = proc.communicate(stdin, timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            return Run(-2, time.perf_counter() - t0, 0)
        wall = time.perf_counter() - t0
    text = err.decode("latin-1")
    lines = [l for l in text.splitlines() if l.startswith("@@ ")]
    if not lines:
        raise RuntimeError("no measurement from %s: %r" % (cmd[0], text[-500:]))
    fields = lines[-1].split()
    status = int(fields[1])
    if launcher == "gnu-time" and "Command terminated by signal" in text:
        status = -1
    return Run(status, wall, int(fields[4]))


# ---------------------------------------------------------------------------
# Reading the outputs

def books_in_range_from_csv(path, years):
    """(count, the four greatest years) of the books of the range, read from
    the CSV file."""
    count = 0
    found = []
    k, y = gen.CSV_COLUMNS.index("kind"), gen.CSV_COLUMNS.index("year")
    with open(path, encoding="utf-8", newline="") as f:
        next(f)
        for line in f:
            fields = line.split(",")
            if fields[k] == "BOOK" and years[0] <= int(fields[y]) <= years[1]:
                count += 1
                found.append(int(fields[y]))
                if len(found) > 64:
                    found = sorted(found, reverse=True)[:4]
    return count, sorted(found, reverse=True)[:4]


def listing_entries(screen):
    """(number, title, year) of each entry of one screen of a book listing
    (GBK bytes)."""
    entries = []
    lines = screen.split(b"\n")
    for i, line in enumerate(lines):
        at = line.find(ENTRY)
        if at <= 0 or not line[:at].isdigit() or not line.endswith(TITLE_END):
            continue
        title = line[at + len(ENTRY):-len(TITLE_END)]
        year_line = lines[i + 3]
        if not year_line.startswith(YEAR_AT):
            raise ValueError("entry %s has no year line" % line[:at])
        year = int(year_line[len(YEAR_AT):year_line.index(b"\t")])
        entries.append((int(line[:at]), title.decode("gbk"), year))
    return entries


def listing_screens(stdout):
    """The screens of the listing in a run's output: the parts after a clear
    that start with entry 1."""
    return [part for part in stdout.split(CLEAR) if part.startswith(b"1" + ENTRY)]


def count_of_matches(stdout):
    at = stdout.find(DELETE_QUESTION)
    if at < 0:
        return None
    digits = b""
    for c in stdout[at + len(DELETE_QUESTION):]:
        if not chr(c).isdigit():
            break
        digits += bytes([c])
    return int(digits) if digits else None


def read_rec(path):
    """The records of a recutils file as lists of (name, value), without the
    descriptor."""
    records, current = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                if current and not current[0][0].startswith("%"):
                    records.append(current)
                current = []
            else:
                name, _, value = line.partition(": ")
                current.append((name, value))
    if current and not current[0][0].startswith("%"):
        records.append(current)
    return records


def read_tavrik(path):
    """The records of a Tavrik data file as (kind, [values])."""
    records = []
    with open(path, "rb") as f:
        for block in f.read().split(b"\n\n"):
            if block:
                lines = block.decode("gbk").split("\n")
                records.append((lines[0], lines[1:]))
    return records


def read_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def rec_years(path):
    years = []
    with open(path, "rb") as f:
        for line in f:
            if line.startswith(b"Year: "):
                years.append(int(line[6:]))
    return years


def csv_years(path):
    """Years of the rows of sqlite3's CSV output (its header included)."""
    y = gen.CSV_COLUMNS.index("year")
    with open(path, encoding="utf-8", newline="") as f:
        rows = csv.reader(f)
        next(rows)
        return [int(r[y]) for r in rows]


def ordered(values, descending):
    pairs = zip(values, values[1:])
    return all(a >= b for a, b in pairs) if descending else all(a <= b for a, b in pairs)


# ---------------------------------------------------------------------------
# The check at a small size

def agreement_check(program, work, n, seed, years, env, launcher, failures, timeout):
    """Runs every command once at n records and compares the full outputs."""
    files = {k: os.path.join(work, "check.%s" % ext)
             for k, ext in (("tavrik", "txt"), ("rec", "rec"), ("csv", "csv"))}
    gen.generate(n, seed, files["tavrik"], files["rec"], files["csv"])
    tav = read_tavrik(files["tavrik"])
    recs = read_rec(files["rec"])
    rows = read_csv(files["csv"])
    forms_agree = (
        len(tav) == len(recs) == len(rows) - 1 == n
        and rows[0] == gen.CSV_COLUMNS
        and all([("Kind", k)] + list(zip(gen.COMMON_FIELDS + gen.KIND_FIELDS[k], v)) == r
                for (k, v), r in zip(tav, recs))
        and all(dict((name.lower(), value) for name, value in r)
                == {c: x for c, x in zip(gen.CSV_COLUMNS, row) if x}
                for r, row in zip(recs, rows[1:])))
    failures.check(forms_agree, "check: the Tavrik, recutils and CSV files differ")
    expected = collections.Counter(
        (v[0], int(v[6])) for k, v in tav if k == "BOOK" and years[0] <= int(v[6]) <= years[1])
    m = sum(expected.values())
    if not failures.check(m > 4, "check: only %d books in %d-%d at N=%d; choose a wider range"
                          % (m, years[0], years[1], n)):
        return None
    out = os.path.join(work, "check.out")
    shown = os.path.join(work, "check.stdout")

    def run(argv, stdin, stdout_path=None):
        if os.path.exists(out):
            os.remove(out)
        r = run_measured(argv, stdin, stdout_path or shown, launcher, env, timeout)
        failures.check(r.status == 0, "check: %s exited %d" % (argv[0], r.status))
        return r

    # Load + save.
    run([program], tavrik_load_save(files["tavrik"], out))
    failures.check(files_equal(out, files["tavrik"]),
                   "check: tavrik's saved file differs from its data file")
    run(["recsel", files["rec"]], None, out)
    failures.check(read_rec(out) == recs, "check: recsel's output differs from the .rec file")
    run(["sqlite3", "-batch", "-bail"], sql_load_save(files["csv"], out))
    failures.check(read_csv(out) == rows, "check: sqlite3's output differs from the CSV file")

    # Search + sort, tavrik paged to the end.
    with_y = ["y"] * ((m - 4 + 4) // 5)
    run([program], tavrik_search(files["tavrik"], out, years, with_y))
    with open(shown, "rb") as f:
        screens = listing_screens(f.read())
    entries = listing_entries(screens[-1]) if screens else []
    failures.check([e[0] for e in entries] == list(range(1, m + 1)),
                   "check: tavrik's last screen is not entries 1 to %d" % m)
    failures.check(collections.Counter(e[1:] for e in entries) == expected,
                   "check: tavrik lists other books than those of the range")
    failures.check(ordered([e[2] for e in entries], True),
                   "check: tavrik's listing is not by year descending")
    run([program], tavrik_count(files["tavrik"], out, years, m))
    with open(shown, "rb") as f:
        counted = count_of_matches(f.read())
    failures.check(counted == m, "check: tavrik counts %s matches, expected %d" % (counted, m))

    run(["recsel", "-e", recsel_expression(years), "-S", "Year", files["rec"]], None, out)
    found = [dict(r) for r in read_rec(out)]
    failures.check(collections.Counter((r["Title"], int(r["Year"])) for r in found) == expected,
                   "check: recsel selects other books than those of the range")
    failures.check(ordered([int(r["Year"]) for r in found], False),
                   "check: recsel's output is not by year ascending")

    run(["sqlite3", "-batch", "-bail"], sql_search(files["csv"], out, years))
    got = read_csv(out)[1:]
    t, y = gen.CSV_COLUMNS.index("title"), gen.CSV_COLUMNS.index("year")
    failures.check(collections.Counter((r[t], int(r[y])) for r in got) == expected,
                   "check: sqlite3 selects other books than those of the range")
    failures.check(ordered([int(r[y]) for r in got], True),
                   "check: sqlite3's output is not by year descending")
    for path in list(files.values()) + [out, shown]:
        if os.path.exists(path):
            os.remove(path)
    return m


# ---------------------------------------------------------------------------
# Timed runs at one size

def check_timed(tool, scenario, run, out, stdout_path, files, n, expect, failures, where):
    if not failures.check(run.status == 0, "%s: exit status %d" % (where, run.status)):
        return
    if not os.path.exists(out):
        failures.append("%s: no output file" % where)
        return
    if tool == "tavrik":
        failures.check(files_equal(out, files["tavrik"]),
                       "%s: the saved file differs from the data file" % where)
        if scenario == "search_sort":
            with open(stdout_path, "rb") as f:
                text = f.read()
            screens = listing_screens(text)
            years = [e[2] for e in listing_entries(screens[0])] if screens else []
            failures.check(text.count(b"--more--") == 1 and years == expect["top"],
                           "%s: the first screen shows years %s, expected %s"
                           % (where, years, expect["top"]))
    elif tool == "cp":
        failures.check(os.path.getsize(out) == os.path.getsize(files["tavrik"]),
                       "%s: the copy has another size" % where)
    elif scenario == "load_save":
        if tool == "recsel":
            got = count_in_file(out, b"\nKind: ") + (1 if n else 0)
        else:
            got = count_in_file(out, b"\n") - 1
        failures.check(got == n, "%s: %d records written, expected %d" % (where, got, n))
    else:
        years = rec_years(out) if tool == "recsel" else csv_years(out)
        failures.check(len(years) == expect["count"],
                       "%s: %d books selected, tavrik and the CSV say %d"
                       % (where, len(years), expect["count"]))
        failures.check(ordered(years, tool != "recsel"), "%s: not in year order" % where)


def measure_size(n, args, program, work, env, launcher, failures):
    files = {k: os.path.join(work, "catalogue-%d.%s" % (n, ext))
             for k, ext in (("tavrik", "txt"), ("rec", "rec"), ("csv", "csv"))}
    t0 = time.perf_counter()
    info = gen.generate(n, args.seed, files["tavrik"], files["rec"], files["csv"])
    print("N=%s: %d books, %d paintings, %d videos, %d checked out; files %.1f MB (Tavrik, GBK), "
          "%.1f MB (.rec), %.1f MB (CSV); generated in %.1f s"
          % (human(n), info["BOOK"], info["PAINTING"], info["VIDEO"], info["checked_out"],
             info["tavrik_bytes"] / 1e6, info["rec_bytes"] / 1e6, info["csv_bytes"] / 1e6,
             time.perf_counter() - t0), flush=True)
    count, top = books_in_range_from_csv(files["csv"], args.years)
    expect = {"count": count, "top": top}
    out = os.path.join(work, "out-%d" % n)
    stdout_path = os.path.join(work, "stdout-%d" % n)

    # Tavrik's own count of the matches, from the question of command 2.
    if failures.check(count > 4, "N=%s: only %d books in the range" % (human(n), count)):
        r = run_measured([program], tavrik_count(files["tavrik"], out, args.years, count),
                         stdout_path, launcher, env, args.timeout)
        with open(stdout_path, "rb") as f:
            counted = count_of_matches(f.read())
        failures.check(r.status == 0 and counted == count,
                       "N=%s: tavrik counts %s books in the range, the CSV holds %d"
                       % (human(n), counted, count))
        print("  books in %d-%d: %d (tavrik's count: %s)"
              % (args.years[0], args.years[1], count, counted), flush=True)

    runs = {(s, t): [] for s, _ in SCENARIOS for t in TOOLS[s]}
    for rep in range(args.repeat):
        for scenario, _ in SCENARIOS:
            for tool in TOOLS[scenario]:
                if os.path.exists(out):
                    os.remove(out)
                argv, stdin, to_file = command(tool, scenario, files, out, args.years, program)
                run = run_measured(argv, stdin, to_file or stdout_path, launcher, env,
                                   args.timeout)
                where = "N=%s %s %s run %d" % (human(n), scenario, tool, rep + 1)
                check_timed(tool, scenario, run, out, stdout_path, files, n, expect,
                            failures, where)
                runs[(scenario, tool)].append(run)
        print("  run %d of %d done" % (rep + 1, args.repeat), flush=True)
    for path in list(files.values()) + [out, stdout_path]:
        if os.path.exists(path):
            os.remove(path)

    result = {"n": n, "files": {k: info[k + "_bytes"] for k in ("tavrik", "rec", "csv")},
              "kinds": {k: info[k] for k in ("BOOK", "PAINTING", "VIDEO")},
              "checked_out": info["checked_out"], "books_in_range": count, "figures": {}}
    for (scenario, tool), rs in runs.items():
        fig = {"wall_s": statistics.median(r.wall for r in rs),
               "rss_kib": statistics.median(r.rss_kib for r in rs),
               "runs": [{"wall_s": round(r.wall, 4), "rss_kib": r.rss_kib, "status": r.status}
                        for r in rs]}
        result["figures"]["%s/%s" % (scenario, tool)] = fig
        print("  %-12s %-8s %9.3f s  peak %8.1f MiB   (runs: %s)"
              % (scenario, tool, fig["wall_s"], fig["rss_kib"] / 1024.0,
                 " ".join("%.3f" % r.wall for r in rs)), flush=True)
    tav = result["figures"]
    for scenario, _ in SCENARIOS:
        tav["%s/tavrik" % scenario]["rss_over_file"] = (
            tav["%s/tavrik" % scenario]["rss_kib"] * 1024.0 / info["tavrik_bytes"])
    result["ratios"] = {"%s/tavrik:%s" % (s, t): tav["%s/tavrik" % s]["wall_s"]
                        / tav["%s/%s" % (s, t)]["wall_s"]
                        for s, _ in SCENARIOS for t in TOOLS[s] if t != "tavrik"}
    return result


# ---------------------------------------------------------------------------
# The table

def human(n):
    for unit, div in (("M", 1000000), ("k", 1000)):
        if n >= div and n % div == 0:
            return "%d%s" % (n // div, unit)
    return str(n)


def seconds(t):
    return "%.3f s" % t if t < 10 else "%.2f s" % t


def ratio(x):
    return "%.2fx" % x if x < 10 else "%.1fx" % x


def table(results, years):
    sizes = [r["n"] for r in results]
    pairs = list(zip(results, results[1:]))
    width = 34
    head = "%-*s" % (width, "") + "".join("%14s" % ("N=" + human(n)) for n in sizes) + "".join(
        "%12s" % ("%s/%s" % (human(b["n"]), human(a["n"]))) for a, b in pairs)
    lines = [head, "-" * len(head)]

    def row(label, values, fmt, growth=True):
        text = "%-*s" % (width, label) + "".join("%14s" % fmt(v) for v in values)
        if growth:
            text += "".join("%12s" % ratio(b / a) if a else "" for a, b in zip(values, values[1:]))
        lines.append(text)

    for scenario, label in SCENARIOS:
        what = label if scenario == "load_save" else (
            "%s (books %d-%d, year descending)" % (label, years[0], years[1]))
        lines.append(what)
        for tool in TOOLS[scenario]:
            row("  " + tool, [r["figures"]["%s/%s" % (scenario, tool)]["wall_s"] for r in results],
                seconds)
        for tool in TOOLS[scenario][1:]:
            row("  tavrik / " + tool,
                [r["ratios"]["%s/tavrik:%s" % (scenario, tool)] for r in results], ratio, False)
    lines.append("peak RSS")
    for scenario, label in SCENARIOS:
        for tool in TOOLS[scenario]:
            if tool == "cp":
                continue
            row("  %s, %s" % (tool, label),
                [r["figures"]["%s/%s" % (scenario, tool)]["rss_kib"] / 1024.0 for r in results],
                lambda v: "%.1f MiB" % v)
            if tool == "tavrik":
                row("    over its data file's size",
                    [r["figures"]["%s/tavrik" % scenario]["rss_over_file"] for r in results],
                    ratio, False)
    lines.append("data files")
    for key, label in (("tavrik", "Tavrik (GBK)"), ("rec", ".rec (UTF-8)"), ("csv", "CSV (UTF-8)")):
        row("  " + label, [r["files"][key] / 1e6 for r in results], lambda v: "%.1f MB" % v)
    return "\n".join(lines)


def targets(results):
    """[(label, value, limit, met)] for the largest size and the growth
    between the two largest sizes."""
    last = results[-1]
    out = []
    for label, scenario, peer, limit in TARGETS:
        v = last["ratios"]["%s/tavrik:%s" % (scenario, peer)]
        out.append((label, v, limit, v <= limit))
    v = last["figures"]["load_save/tavrik"]["rss_over_file"]
    out.append(("peak RSS / data file, load + save", v, RSS_TARGET, v <= RSS_TARGET))
    if len(results) >= 2:
        a = results[-2]
        limit = GROWTH_TARGET * last["n"] / a["n"]
        for scenario, label in SCENARIOS:
            key = "%s/tavrik" % scenario
            v = last["figures"][key]["wall_s"] / a["figures"][key]["wall_s"]
            out.append(("tavrik %s time, %s/%s" % (label, human(last["n"]), human(a["n"])),
                        v, limit, v <= limit))
    return out


def parse_years(text):
    lo, sep, hi = text.partition("-")
    if not sep or not lo.isdigit() or not hi.isdigit() or int(lo) > int(hi):
        raise argparse.ArgumentTypeError("a year range such as 1990-2009")
    return int(lo), int(hi)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True, help="the tavrik executable")
    ap.add_argument("--sizes", default="100000,1000000",
                    help="comma-separated record counts, ascending (default %(default)s)")
    ap.add_argument("--repeat", type=int, default=5, help="runs of each command (median)")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--years", type=parse_years, default=(1990, 2009),
                    help="year range of the search (default 1990-2009)")
    ap.add_argument("--check-size", type=int, default=2000,
                    help="records of the full agreement check (0 skips it)")
    ap.add_argument("--launcher", choices=("auto", "gnu-time", "wrapper"), default="auto",
                    help="what starts each measured process and reads its peak RSS")
    ap.add_argument("--timeout", type=float, default=3600, help="seconds allowed per run")
    ap.add_argument("--json", help="also write the results to this file")
    ap.add_argument("--work", help="folder for the generated files (default: a temporary one)")
    args = ap.parse_args(argv)

    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        ap.error("not an executable: %s" % program)
    sizes = [int(s) for s in args.sizes.split(",") if s.strip()]
    if not sizes or sizes != sorted(sizes) or sizes[0] < 1000:
        ap.error("sizes must be ascending and at least 1000 records")
    if args.repeat < 1:
        ap.error("--repeat must be at least 1")
    check_peers()
    launcher = args.launcher
    if launcher == "auto":
        launcher = "gnu-time" if os.access(GNU_TIME, os.X_OK) else "wrapper"
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
    env["LC_ALL"] = "C"

    work = os.path.abspath(args.work) if args.work else tempfile.mkdtemp(prefix="tavrik-peers-")
    os.makedirs(work, exist_ok=True)
    if any(c.isspace() for c in work):
        ap.error("the work folder must not contain blanks: %s" % work)

    info = machine()
    versions = {"recsel": first_line(["recsel", "--version"]),
                "sqlite3": first_line(["sqlite3", "--version"]),
                "cp": first_line(["cp", "--version"])}
    print("program: %s" % program)
    print("machine: %d CPUs, %s, %.1f GiB memory, %s"
          % (info["cpus"], info["cpu_model"], info["memory_gib"], info["platform"]))
    print("peers: %s; sqlite3 %s; %s" % (versions["recsel"], versions["sqlite3"].split()[0],
                                         versions["cp"]))
    floor = [run_measured(["/bin/true"], None, os.devnull, launcher, {}, 60) for _ in range(5)]
    print("launcher: %s, /bin/true under it: %.1f ms, %d KiB peak"
          % (launcher, statistics.median(r.wall for r in floor) * 1000, floor[0].rss_kib))
    print("repeats: %d (median); seed %d; search: books of %d-%d, year descending; LC_ALL=C"
          % (args.repeat, args.seed, args.years[0], args.years[1]))
    print(flush=True)

    failures = Failures()
    results = []
    try:
        if args.check_size:
            m = agreement_check(program, work, args.check_size, args.seed, args.years, env,
                                launcher, failures, args.timeout)
            print("agreement check at N=%s: %s (%s books in the range)"
                  % (human(args.check_size), "failed" if failures else "all outputs agree", m),
                  flush=True)
        for n in sizes:
            results.append(measure_size(n, args, program, work, env, launcher, failures))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)

    print()
    print("medians of %d runs; ratios are tavrik's time over the peer's; the last "
          "column%s the growth from one size to the next" % (args.repeat,
                                                             "s give" if len(sizes) > 2 else " gives"))
    print(table(results, args.years))
    print()
    met = targets(results)
    print("targets at N=%s:" % human(sizes[-1]))
    for label, value, limit, ok in met:
        print("  %-44s %8s  (at most %s)  %s" % (label, ratio(value), ratio(limit),
                                                 "met" if ok else "NOT met"))

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"date": datetime.date.today().isoformat(), "machine": info,
                       "versions": versions, "launcher": launcher,
                       "repeat": args.repeat, "seed": args.seed, "years": list(args.years),
                       "results": results,
                       "targets": [{"what": l, "value": v, "limit": lim, "met": ok}
                                   for l, v, lim, ok in met],
                       "failures": failures}, f, indent=1, ensure_ascii=False)
    print()
    if failures:
        print("FAILED checks:")
        for f in failures:
            print("  " + f)
        return 1
    print("all runs exited 0 and every output agreed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
