#!/usr/bin/env python3
"""`tavrik list` against the dialogue's own listing of the same search: for
each search below, the dialogue is driven through command 3 (the kind, two
conditions, a sort answer, "y" at every --more--) and the last page of its
listing, which shows every match, must be what `list` prints for the same conditions and
keys, byte for byte. Every sort ends on the title and the titles differ, so
that no two items tie on every key (where they tie, the dialogue's sort is
free to place them either way and list keeps the catalogue's order).

--runner runs the program under another command (wine for the Windows build).
Exit status: 0 when every search matched, 1 otherwise.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile

CLS = b"\x1b[H\x1b[2J"

# (kind menu answer, [(attribute menu answer, value typed or None)] x 2,
#  the dialogue's sort answer, list's arguments)
SEARCHES = [
    ("1", [("8", "1980-1995"), ("1", None)], "7>1",
     ["--kind=book", "--where=year=1980-1995", "--sort=-year,title"]),
    ("1", [("3", "Kim"), ("9", "100-500")], "4<1",
     ["--kind=book", "--where=author=Kim", "--where=pages=100-500", "--sort=status,title"]),
    ("1", [("5", "0"), ("1", None)], "3>8<1",
     ["--kind=book", "--where=status=CHECKED_OUT", "--sort=-rating,pages,title"]),
    ("1", [("1", None), ("1", None)], "5<1>",
     ["--kind=book", "--sort=publisher,-title"]),
    ("2", [("6", "Studio B"), ("1", None)], "7>1",
     ["--kind=video", "--where=producer=Studio B", "--sort=-duration,title"]),
    ("2", [("7", "1990"), ("4", "PG")], "1",
     ["--kind=video", "--where=year=1990", "--where=rating=PG", "--sort=title"]),
    ("3", [("7", "50-150"), ("1", None)], "6<7>1",
     ["--kind=painting", "--where=length=50-150", "--sort=length,-width,title"]),
    ("3", [("6", "Japan"), ("1", None)], "4>2<1",
     ["--kind=painting", "--where=country=Japan", "--sort=-status,author,title"]),
]


def catalogue(rng):
    authors = ["Kim", "Lee", "Abe", "紅樓", "說書人"]
    ratings = ["G", "PG", "R", "CLASSIC"]
    status = ["AVAILABLE", "CHECKED_OUT"]
    out = []
    for i in range(150):
        kind = rng.choice(["BOOK", "VIDEO", "PAINTING"])
        title = "%s %03d" % (rng.choice(["Alpha", "alpha", "紅樓夢", "Zeta", "時間"]), i)
        lines = [kind, title, rng.choice(authors), rng.choice(ratings), rng.choice(status)]
        if kind == "BOOK":
            lines += [rng.choice(["qvx", "人民文學", "Zed"]), str(rng.randint(1, 99)),
                      str(rng.randint(1975, 2000)), str(rng.choice([99, 100, 300, 500, 501]))]
        elif kind == "VIDEO":
            lines += [rng.choice(["Studio A", "Studio B"]), str(rng.choice([1989, 1990, 1991])),
                      str(rng.randint(80, 95))]
        else:
            lines += [rng.choice(["China", "Japan"]), str(rng.randint(40, 160)),
                      str(rng.randint(20, 30))]
        out.append("\n".join(lines) + "\n")
    return "\n".join(out).encode("gbk")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--runner", default="")
    args = parser.parse_args()
    program = args.runner.split() + [os.path.abspath(args.program)]
    work = tempfile.mkdtemp(prefix="tavrik-list-dialogue-")
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
    env["LC_ALL"] = "C"
    failed = 0
    try:
        with open(os.path.join(work, "data.txt"), "wb") as f:
            f.write(catalogue(random.Random(21)))
        for kind, conditions, sort_answer, list_args in SEARCHES:
            label = " ".join(list_args)
            listed = subprocess.run(program + ["list", "data.txt"] + list_args, cwd=work,
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=60)
            shown = listed.stdout.count("標題:《".encode("gbk"))
            typed = "3\n" + kind + "\n"
            for attribute, value in conditions:
                typed += attribute + "\n" + (value + "\n" if value is not None else "")
            # The listing shows four items, then asks; each "y" shows four more.
            typed += sort_answer + "\n" + "y\n" * max(0, (shown + 3) // 4 - 1)
            dialogue = subprocess.run(program + ["data.txt"], cwd=work, env=env,
                                      input=typed.encode("gbk"), stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=60)
            pages = [p for p in dialogue.stdout.split(CLS)
                     if p.startswith("1標題:《".encode("gbk"))]
            last_page = pages[-1] if pages else b""
            if shown < 2 or listed.returncode != 0 or last_page != listed.stdout:
                failed += 1
                print("FAIL %s: %d items listed, status %d\n--- dialogue:\n%s\n--- list:\n%s" % (
                    label, shown, listed.returncode, last_page.decode("gbk", "replace"),
                    listed.stdout.decode("gbk", "replace")))
            else:
                print("ok   %s (%d items)" % (label, shown))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
