#!/usr/bin/env python3
"""Writes one generated catalogue three ways: as a Tavrik data file, a recutils
file and a CSV file, for timing Tavrik against recsel and sqlite3.

The N records are a deterministic function of N and the seed:

- kinds: each record is a book with probability 0.6, a painting with 0.2 and
  a video with 0.2;
- titles: mostly 4 to 12 Chinese characters (a fifth of them followed by an
  ASCII volume or edition note), and about 15% made of Latin words;
- about 30% of the items are checked out;
- authors from a few thousand Chinese and Latin names with a skewed choice,
  ratings, publishers, countries and producers from short lists; book years
  1800 to 2024, video years 1900 to 2024, and pages, sizes and running times
  spread over their usual ranges.

The files hold the same records in the same order:

- the Tavrik file is GBK, in exactly the form the program saves (every field
  written, each record closed by an empty line), so loading it and saving
  reproduces it byte for byte;
- the recutils file is UTF-8, one record set "Item" whose records carry a
  Kind field (BOOK, PAINTING or VIDEO) and the fields of their kind: Title,
  Author, Rating, Status, then Publisher, ISBN, Year, Pages (books), Country,
  Length, Width (paintings) or Producer, Year, Duration (videos); the numeric
  fields are declared int;
- the CSV file is UTF-8 with a header line and one column per field of all
  kinds (CSV_COLUMNS), left empty where the kind has no such field.

No text holds a comma, a double quote, a line end or blanks at either end, so
every CSV field is written unquoted and reads back unchanged.

    generate_peer_data.py N [--tavrik F] [--rec F] [--csv F] [--seed S]
"""

import argparse
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_catalogue as gc  # noqa: E402  (shared word lists)

BOOK_SHARE = 0.6
PAINTING_SHARE = 0.2  # the rest are videos
CHECKED_OUT_SHARE = 0.3

# Field names in the recutils file, per kind, in the order of the Tavrik
# data file.
COMMON_FIELDS = ["Title", "Author", "Rating", "Status"]
KIND_FIELDS = {
    "BOOK": ["Publisher", "ISBN", "Year", "Pages"],
    "PAINTING": ["Country", "Length", "Width"],
    "VIDEO": ["Producer", "Year", "Duration"],
}
INT_FIELDS = ["Year", "Pages", "Length", "Width", "Duration"]
CSV_COLUMNS = ["kind", "title", "author", "rating", "status", "publisher", "isbn",
               "year", "pages", "country", "length", "width", "producer", "duration"]

REC_DESCRIPTOR = "%%rec: Item\n%%type: %s int\n\n" % ",".join(INT_FIELDS)

VOLUME_NOTES = [" Vol. %d", " Ed. %d", " Part %d", " No.%d"]


def _authors(rng):
    names = []
    for s in gc.SURNAMES:
        for g1 in gc.GIVEN:
            names.append(s + g1)
            names.append(s + g1 + rng.choice(gc.GIVEN))
    for f in gc.LATIN_FIRST:
        for l in gc.LATIN_LAST:
            names.append(f + " " + l)
    rng.shuffle(names)
    return names


class Maker:
    """Draws the records one after another from one random stream."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.authors = _authors(self.rng)
        cum, total = [], 0.0
        for i in range(len(self.authors)):
            total += 1.0 / (i + 1) ** 0.8
            cum.append(total)
        self.author_cum = cum

    def title(self):
        rng = self.rng
        if rng.random() < 0.15:
            words = [rng.choice(gc.LATIN_WORDS) for _ in range(rng.randint(2, 5))]
            words[0] = words[0].capitalize()
            return " ".join(words)
        text = "".join(rng.choice(gc.CHINESE_CHARS) for _ in range(rng.randint(4, 12)))
        if rng.random() < 0.2:
            text += rng.choice(VOLUME_NOTES) % rng.randint(1, 12)
        return text

    def record(self):
        """(kind, [field values as texts in data-file order])."""
        rng = self.rng
        r = rng.random()
        kind = "BOOK" if r < BOOK_SHARE else (
            "PAINTING" if r < BOOK_SHARE + PAINTING_SHARE else "VIDEO")
        values = [self.title(),
                  rng.choices(self.authors, cum_weights=self.author_cum)[0],
                  rng.choice(gc.RATINGS),
                  "CHECKED_OUT" if rng.random() < CHECKED_OUT_SHARE else "AVAILABLE"]
        if kind == "BOOK":
            values += [rng.choice(gc.PUBLISHERS), "978%010d" % rng.randrange(10 ** 10),
                       str(rng.randint(1800, 2024)), str(rng.randint(20, 2000))]
        elif kind == "PAINTING":
            values += [rng.choice(gc.COUNTRIES), str(rng.randint(10, 500)),
                       str(rng.randint(10, 500))]
        else:
            values += [rng.choice(gc.PRODUCERS), str(rng.randint(1900, 2024)),
                       str(rng.randint(1, 600))]
        return kind, values


def records(n, seed=1):
    """The n records of the catalogue for this seed, one (kind, values) pair at
    a time."""
    maker = Maker(seed)
    for _ in range(n):
        yield maker.record()


def tavrik_record(kind, values):
    return (kind + "\n" + "\n".join(values) + "\n\n").encode("gbk")


def rec_record(kind, values):
    names = ["Kind"] + COMMON_FIELDS + KIND_FIELDS[kind]
    return "".join("%s: %s\n" % nv for nv in zip(names, [kind] + values)) + "\n"


def csv_row(kind, values):
    names = ["kind"] + [f.lower() for f in COMMON_FIELDS + KIND_FIELDS[kind]]
    row = dict(zip(names, [kind] + values))
    return ",".join(row.get(c, "") for c in CSV_COLUMNS) + "\n"


def generate(n, seed=1, tavrik=None, rec=None, csv=None):
    """Writes the catalogue of n records to each path given (None skips that
    form). Returns a dict with the count of each kind, "checked_out", and the
    size in bytes of each file written ("tavrik_bytes", "rec_bytes",
    "csv_bytes")."""
    outs = {}
    try:
        if tavrik:
            outs["tavrik"] = open(tavrik, "wb")
        if rec:
            outs["rec"] = open(rec, "w", encoding="utf-8", newline="\n")
            outs["rec"].write(REC_DESCRIPTOR)
        if csv:
            outs["csv"] = open(csv, "w", encoding="utf-8", newline="\n")
            outs["csv"].write(",".join(CSV_COLUMNS) + "\n")
        info = {"BOOK": 0, "PAINTING": 0, "VIDEO": 0, "checked_out": 0}
        chunks = {k: [] for k in outs}
        for i, (kind, values) in enumerate(records(n, seed)):
            info[kind] += 1
            info["checked_out"] += values[3] == "CHECKED_OUT"
            if "tavrik" in outs:
                chunks["tavrik"].append(tavrik_record(kind, values))
            if "rec" in outs:
                chunks["rec"].append(rec_record(kind, values))
            if "csv" in outs:
                chunks["csv"].append(csv_row(kind, values))
            if i % 4096 == 4095:
                _flush(outs, chunks)
        _flush(outs, chunks)
    finally:
        for f in outs.values():
            f.close()
    for key, path in (("tavrik", tavrik), ("rec", rec), ("csv", csv)):
        if path:
            info[key + "_bytes"] = os.path.getsize(path)
    return info


def _flush(outs, chunks):
    for key, f in outs.items():
        f.write((b"" if key == "tavrik" else "").join(chunks[key]))
        chunks[key].clear()


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("n", type=int, help="number of records")
    ap.add_argument("--tavrik", help="Tavrik data file to write (GBK)")
    ap.add_argument("--rec", help="recutils file to write (UTF-8)")
    ap.add_argument("--csv", help="CSV file to write (UTF-8)")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args(argv)
    if args.n < 0:
        ap.error("N must not be negative")
    if not (args.tavrik or args.rec or args.csv):
        ap.error("name at least one of --tavrik, --rec, --csv")
    info = generate(args.n, args.seed, args.tavrik, args.rec, args.csv)
    print("%d records (%d books, %d paintings, %d videos, %d checked out)"
          % (args.n, info["BOOK"], info["PAINTING"], info["VIDEO"], info["checked_out"]))
    for key in ("tavrik", "rec", "csv"):
        if key + "_bytes" in info:
            print("  %s: %d bytes" % (getattr(args, key), info[key + "_bytes"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
