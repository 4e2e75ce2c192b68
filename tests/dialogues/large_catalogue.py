#!/usr/bin/env python3
"""Loads and saves large catalogues on every processor and on one.

On several processors the program reads a large data file in pieces and
makes the saved file's text in batches, on several threads; on one it does
both in order. For each catalogue below the two runs must give exactly the
same standard output, exit status and saved bytes; a catalogue the program
saved itself must also come back byte for byte.

  clean    a generated catalogue (bench/generate_catalogue.py), saved as it is
  refused  the same with a blank title and a bad status word around the
           middle, whose refusals appear on the screen in file order
  damaged  the same with stray words, a record start inside a record, records
           with no empty line between them and a file that ends mid-record

    large_catalogue.py --program PATH [--records N]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "bench", "generate_catalogue.py")
REFUSED = "對不起，你當前的輸入不合法，請重新輸入!".encode("gbk")


def insert_records(data, at_fraction, extra):
    """`data` with `extra` put in at the record start nearest `at_fraction`."""
    at = data.index(b"\n\nBOOK\n", int(len(data) * at_fraction)) + 2
    return data[:at] + extra + data[at:]


def catalogues(clean):
    refused = clean
    # Just before and just after the middle, where a cut is made on two,
    # four or eight processors: read alone, the later refusal would come
    # first.
    refused = insert_records(refused, 0.49, "BOOK\n   \n真書名\n作者\nG\nAVAILABLE\n出\n1\n2\n3\n\n".encode("gbk"))
    refused = insert_records(refused, 0.51, b"VIDEO\nT\nA\nR\nLOST\nCHECKED_OUT\nP\n1999\n90\n\n")
    damaged = clean
    damaged = insert_records(damaged, 0.3, b"stray words\n\n")
    damaged = insert_records(damaged, 0.5, b"BOOK\nT\n\nBOOK\nAVAILABLE\nP\nI\n1\n2\n\n")
    damaged = insert_records(damaged, 0.6, b"BOOK\nT\nA\nR\nAVAILABLE\nP\nI\n1\n2\n"
                                           b"VIDEO\nT\nA\nR\nAVAILABLE\nP\n1\n2\n")
    damaged += b"PAINTING\ncut short\n"
    return [("clean", clean, True), ("refused", refused, False), ("damaged", damaged, False)]


def run(program, workdir, data_name, saved_name, one_processor):
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
    env["LC_ALL"] = "C"
    cpus = {min(os.sched_getaffinity(0))}
    saved = os.path.join(workdir, saved_name)
    if os.path.exists(saved):
        os.unlink(saved)
    proc = subprocess.run(
        [program], cwd=workdir, env=env, input=f"{data_name}\n4\n{saved_name}\n".encode(),
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600,
        preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if one_processor else None)
    with open(saved, "rb") as f:
        return proc.returncode, proc.stdout, proc.stderr, f.read()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--records", type=int, default=300000)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if len(os.sched_getaffinity(0)) < 2:
        print("only one processor here: both runs would read in order")

    workdir = tempfile.mkdtemp(prefix="tavrik-large-")
    failures = 0
    try:
        data_path = os.path.join(workdir, "catalogue.txt")
        subprocess.run([sys.executable, GENERATOR, str(args.records), data_path],
                       check=True, stdout=subprocess.DEVNULL)
        with open(data_path, "rb") as f:
            clean = f.read()
        for name, data, saves_as_is in catalogues(clean):
            with open(data_path, "wb") as f:
                f.write(data)
            many = run(program, workdir, "catalogue.txt", "many.txt", one_processor=False)
            one = run(program, workdir, "catalogue.txt", "one.txt", one_processor=True)
            problems = []
            for what, a, b in (("exit status", many[0], one[0]), ("standard output", many[1], one[1]),
                               ("standard error", many[2], one[2]), ("saved file", many[3], one[3])):
                if a != b:
                    problems.append(f"{what} differs between every processor and one")
            if many[0] != 0:
                problems.append(f"exit status {many[0]}")
            if saves_as_is and many[3] != data:
                problems.append("the saved file is not the file loaded")
            if name == "refused" and many[1].count(REFUSED) != 2:
                problems.append(f"{many[1].count(REFUSED)} refusals on the screen, not 2")
            if problems:
                failures += 1
                print(f"FAIL: {name}: " + "; ".join(problems))
            else:
                print(f"ok: {name}: {len(data)} bytes, the same screen and saved file "
                      "on every processor and on one")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
