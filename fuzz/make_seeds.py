#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus from the whole-dialogue fixtures.

Each fixture becomes one input in the form the fuzz target reads: the bytes
of the data file the fixture's run opens, the separator byte 0x1E, then the
standard input of the run with the data file's name changed to "c" (the name
the target gives the data file). A fixture whose data file is missing or is
a folder gives its standard input alone. A fixture that names its data file
on the command line gives the run with the name typed instead; one whose
command line cannot be typed (an option, a name with blanks) gives no seed,
since the target runs no command line. The sample catalogue is added with a
few dialogues of its own.

    make_seeds.py OUT_FOLDER
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "dialogues"))

import run_dialogues  # noqa: E402

SEPARATOR = b"\x1e"

# Dialogues on the sample catalogue: list every book sorted, delete the
# first painting, add a video, each ending with a save.
SAMPLE_DIALOGUES = [
    b"c\n3\n1\n1\n\n1\n\n2>3<\ny\ny\nn\n\n4\nout\n",
    b"c\n2\n2\n1\n\n1\n\n\n1\n\n4\nc\n",
    b"c\n1\nVIDEO\n\xd0\xc2\xc6\xac\nA\nB\n2001\n5\n90\n\n4\nout\n",
]


def seed_of(fixture):
    if fixture["args"] is not None:
        name = run_dialogues.typed_operand(fixture["args"])
        if name is None or re.search(rb"\s", name):
            return None
        fixture = run_dialogues.typed_variant(fixture)
    stdin = fixture["dialogue"][0]
    m = re.match(rb"\s*(\S+)", stdin)
    files = dict(fixture["files"])
    if not m or m.group(1).decode("latin-1") not in files:
        return stdin
    data = files[m.group(1).decode("latin-1")]
    if SEPARATOR in data:
        return stdin
    # The data file's name wherever it is typed as a whole word (a save over
    # the data file stays one).
    word = re.compile(rb"(?<!\S)" + re.escape(m.group(1)) + rb"(?!\S)")
    return data + SEPARATOR + word.sub(b"c", stdin)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    cases = os.path.join(ROOT, "tests", "dialogues", "cases")
    for name in sorted(os.listdir(cases)):
        if name.endswith(".dlg"):
            seed = seed_of(run_dialogues.parse_fixture(os.path.join(cases, name)))
            if seed is not None:
                with open(os.path.join(out, name[:-4]), "wb") as f:
                    f.write(seed)
    with open(os.path.join(ROOT, "examples", "catalogue.txt"), "rb") as f:
        sample = f.read()
    for i, dialogue in enumerate(SAMPLE_DIALOGUES):
        with open(os.path.join(out, "sample_%d" % i), "wb") as f:
            f.write(sample + SEPARATOR + dialogue)


if __name__ == "__main__":
    main()
