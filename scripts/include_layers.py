#!/usr/bin/env python3
"""Prints which folders of src/ include which, and checks that the layers
only point down.

The folders stand in layers, bottom to top:

  platform  system matters, one header each, a half per platform
  util      general pieces without system calls (Ptr)
  records   the media records, their kinds, readers and lines
  search    search records, the match test, sort keys
  library   the catalogue: load, items, add, find, sort, save
  picture   text pictures for the menus
  dialogue  the dialogue, one front end over the catalogue
  shell     the entry point, the run, the command line, the rescue copy

A file may include headers of its own folder and of the folders below it,
never of one above: so no two folders include each other, and a change in
one layer never reaches down. The catalogue (library/) also names no
console: no standard stream and nothing of platform/console.h.

The table has a row for each folder that includes and a column for each
folder included, with the number of include lines; the unit tests
(*_test.cc), which may reach any layer, are left out.

    include_layers.py [--root DIR]

Exit status: 0 when every include points down and library/ names no
console; 1, with each offending line, otherwise.
"""

import argparse
import os
import re
import sys

LAYERS = ["platform", "util", "records", "search", "library", "picture", "dialogue", "shell"]

# Folders that must not read or write the console, and what would show it.
NO_CONSOLE = {"library"}
CONSOLE = re.compile(r"\bstd::(cin|cout|cerr|clog)\b|\bconsole::")

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/[^"]+"')


def sources(root):
    """(folder, path) for every header and source of src/, tests left out."""
    src = os.path.join(root, "src")
    for folder in sorted(os.listdir(src)):
        where = os.path.join(src, folder)
        if not os.path.isdir(where):
            continue
        for name in sorted(os.listdir(where)):
            if name.endswith((".h", ".cc")) and not name.endswith("_test.cc"):
                yield folder, os.path.join(where, name)


def code_of(line):
    """The line without a // comment and without the texts in quotes."""
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    return line.split("//", 1)[0]


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."),
                    help="the source tree (default: this script's)")
    args = ap.parse_args(argv)

    counts = {}
    problems = []
    for folder, path in sources(args.root):
        shown = os.path.relpath(path, args.root)
        if folder not in LAYERS:
            problems.append("%s: the folder %s/ has no layer" % (shown, folder))
            continue
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                included = INCLUDE.match(line)
                if included:
                    target = included.group(1)
                    counts[(folder, target)] = counts.get((folder, target), 0) + 1
                    if target not in LAYERS:
                        problems.append("%s:%d: includes %s/, which has no layer"
                                        % (shown, number, target))
                    elif LAYERS.index(target) > LAYERS.index(folder):
                        problems.append("%s:%d: %s/ includes %s/, a layer above it"
                                        % (shown, number, folder, target))
                if folder in NO_CONSOLE and (CONSOLE.search(code_of(line))
                                             or '"platform/console.h"' in line):
                    problems.append("%s:%d: %s/ names the console: %s"
                                    % (shown, number, folder, line.strip()))

    folders = [f for f in LAYERS if any(f in key for key in counts)]
    width = max(len(f) for f in folders) + 2
    print("includes ->".ljust(width) + "".join(f.rjust(width) for f in folders))
    for row in reversed(folders):
        cells = []
        for column in folders:
            n = counts.get((row, column), 0)
            cells.append((str(n) if n else ".").rjust(width))
        print(row.ljust(width) + "".join(cells))
    upward = sum(n for (a, b), n in counts.items()
                 if a in LAYERS and b in LAYERS and LAYERS.index(b) > LAYERS.index(a))
    print("includes that run back up: %d" % upward)

    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
