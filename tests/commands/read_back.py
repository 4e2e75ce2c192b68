#!/usr/bin/env python3
"""Reads back what `tavrik list` writes with Python's own readers: a catalogue
of generated records whose texts hold commas, quotes, CRs, tabs, backslashes,
formula-like beginnings, apostrophes and Chinese (two-byte characters whose
second byte is an ASCII letter or a backslash among them), listed as CSV in
UTF-8 and in GBK and as JSON Lines, and the checked-out books alone as CSV;
enough records that the list is made in batches on several threads. The csv
module must read back every record's values, a text beginning as a formula
with the one apostrophe in front that the list adds; the json module each
line, numbers as numbers.

--runner runs the program under another command (wine for the Windows build).
Exit status: 0 when everything was read back, 1 otherwise.
"""

import argparse
import csv
import io
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

FIELDS = ["kind", "title", "author", "rating", "status", "publisher", "isbn", "year", "pages",
          "country", "length", "width", "producer", "duration"]
KINDS = {
    "BOOK": ["publisher", "isbn", "year", "pages"],
    "PAINTING": ["country", "length", "width"],
    "VIDEO": ["producer", "year", "duration"],
}
NUMBERS = {"year", "pages", "length", "width", "duration"}
# 說 (D5 66), 時 (95 73) and 孿 (8C 5C): second bytes that are ASCII.
POOL = list("abcxyz019 ,\"'\\\t\r=+-@;") + ["說", "時", "孿", "紅樓夢", "，", "“"]
STARTS = list("abcxyz0,\"\\=+-@'\t") + ["說", "孿"]


def text(rng):
    # No blank at either end and no CR at the end: the data file's lines
    # would not hold them as they are.
    body = "".join(rng.choice(POOL) for _ in range(rng.randint(0, 8)))
    value = rng.choice(STARTS) + body
    while value[-1] in " \t\r":
        value = value[:-1] + "z"
    return value


def number(rng):
    return rng.choice([0, 1, 7, 1987, 4294967295, rng.randint(0, 4294967295)])


def catalogue(rng, n):
    records = []
    for _ in range(n):
        kind = rng.choice(sorted(KINDS))
        r = {"kind": kind, "title": text(rng), "author": text(rng), "rating": text(rng),
             "status": rng.choice(["AVAILABLE", "CHECKED_OUT"])}
        for f in KINDS[kind]:
            r[f] = number(rng) if f in NUMBERS else text(rng)
        records.append(r)
    return records


def data_file(records):
    out = bytearray()
    for r in records:
        for f in ["kind", "title", "author", "rating", "status"] + KINDS[r["kind"]]:
            out += str(r[f]).encode("gbk") + b"\n"
        out += b"\n"
    return bytes(out)


def guarded(value):
    return "'" + value if value[:1] in ("=", "+", "-", "@", "\t", "\r", "'") else value


def csv_rows(records):
    rows = [FIELDS]
    for r in records:
        row = []
        for f in FIELDS:
            if f not in r:
                row.append("")
            elif f in NUMBERS or f in ("kind", "status"):
                row.append(str(r[f]))
            else:
                row.append(guarded(r[f]))
        rows.append(row)
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--runner", default="")
    parser.add_argument("--seed", type=int, default=20)
    args = parser.parse_args()
    rng = random.Random(args.seed)
    # Enough records that the list is made in batches on several threads.
    records = catalogue(rng, 5000)
    work = tempfile.mkdtemp(prefix="tavrik-read-back-")
    failures = []
    try:
        with open(os.path.join(work, "data.txt"), "wb") as f:
            f.write(data_file(records))
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
        env["LC_ALL"] = "C"

        def list_as(*options):
            p = subprocess.run(args.runner.split() + [os.path.abspath(args.program), "list",
                                                      "data.txt"] + list(options),
                               cwd=work, env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=120)
            if p.returncode != 0 or p.stderr:
                failures.append("list %s: status %d, %r" % (" ".join(options), p.returncode,
                                                            p.stderr[:300]))
            return p.stdout

        def rows_of(raw, encoding):
            try:
                return list(csv.reader(io.StringIO(raw.decode(encoding), newline=""),
                                       strict=True))
            except (ValueError, csv.Error) as e:
                failures.append("%s: not CSV in that encoding: %s" % (encoding, e))
                return []

        want = csv_rows(records)
        for options, encoding in ((["--format=csv"], "utf-8"),
                                  (["--format=csv", "--encoding=gbk"], "gbk")):
            raw = list_as(*options)
            bom = raw.startswith(b"\xef\xbb\xbf")
            if bom != (encoding == "utf-8"):
                failures.append("%s: byte-order mark %s" % (encoding, bom))
            if raw.replace(b"\r\n", b"").find(b"\n") >= 0 or not raw.endswith(b"\r\n"):
                # No record holds a line feed: every one is a CR LF line end.
                failures.append("%s: a line end that is not CR LF" % encoding)
            got = rows_of(raw, encoding + ("-sig" if bom else ""))
            for i, (w, g) in enumerate(zip(want, got)):
                if w != g:
                    failures.append("%s row %d: %r, expected %r" % (encoding, i, g, w))
                    break
            if len(got) != len(want):
                failures.append("%s: %d rows, expected %d" % (encoding, len(got), len(want)))
        # Conditions tested as the batches are made: the rows of the
        # checked-out books alone, in order.
        raw = list_as("--format=csv", "--kind=book", "--where=status=CHECKED_OUT")
        got = rows_of(raw, "utf-8-sig")
        picked = csv_rows([r for r in records
                           if r["kind"] == "BOOK" and r["status"] == "CHECKED_OUT"])
        if got != picked:
            failures.append("checked-out books: %d rows, expected %d" % (len(got), len(picked)))
        try:
            lines = list_as("--format=json").decode("utf-8").split("\n")
            if lines[-1] != "":
                failures.append("json: the last line has no line feed")
            objects = [json.loads(line) for line in lines[:-1]]
        except ValueError as e:
            failures.append("json: not JSON Lines in UTF-8: %s" % e)
            objects = []
        if objects != records:
            bad = next(i for i, (o, r) in enumerate(zip(objects + [None] * len(records),
                                                        records)) if o != r)
            failures.append("json line %d: %r, expected %r" % (
                bad + 1, objects[bad] if bad < len(objects) else None, records[bad]))
        for o in objects:
            for f in NUMBERS & set(o):
                if type(o[f]) is not int:
                    failures.append("json: %s is %r, not a number" % (f, o[f]))
                    break
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL " + f)
    print("%d records; %s" % (len(records), "read back" if not failures else "failed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
