#!/usr/bin/env python3
"""The Windows program with its standard output redirected to a pipe whose
reader goes away, under wine.

The program (tavrik.exe) runs under wine64 in a scratch folder with the data
file catalogue.txt named on its command line, standard input and standard
output on pipes (wine hands the program the pipes as they are: WriteFile on
such a standard output fails with ERROR_BROKEN_PIPE or ERROR_NO_DATA once its
reader is gone), standard error on a pipe of its own. The test reads the
screen until the menu is back after the answers it sent, closes its end of
standard output, and sends command 1, whose screen is the write that fails.

One run for each row of CASES:
  - after an add: the run ends with status 1; catalogue.txt.save holds the
    data file's records and then the added video, exactly; standard error
    holds only "tavrik: standard output closed: the catalogue with its
    unsaved changes is saved in catalogue.txt.save"; the data file is as it
    was;
  - with nothing changed: status 1, nothing on standard error, no file.

Any mismatch, or a deadline passed, ends the test with status 1 and the
reason.

  closed_output.py --program build-windows/tavrik.exe [--wine /usr/lib/wine/wine64]
"""

import os
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from live_console import (  # noqa: E402  (beside this file)
    Failure, arguments, program_and_wine, run_in_scratch)

FIRST_SCREEN_DEADLINE = 120.0  # wine may be setting up its prefix
EXIT_DEADLINE = 60.0

DATA_FILE = "catalogue.txt"
SAVE_FILE = DATA_FILE + ".save"
CATALOGUE = "BOOK\n紅樓夢\n曹雪芹\n經典\nAVAILABLE\n人民文學出版社\n9787020002207\n1982\n1606\n\n"
# Command 1 adding a video, each answer given, and the pause's two keys.
ADD_VIDEO = "1\nVIDEO\n七武士\n黑澤明\nPG\nCHECKED_OUT\n東寶\n1954\n207\n\n\n"
ADDED_VIDEO = "VIDEO\n七武士\n黑澤明\nPG\nCHECKED_OUT\n東寶\n1954\n207\n\n"
PROMPT = b"Tavrik$ "
SAVED_LINE = ("tavrik: standard output closed: the catalogue with its unsaved changes is "
              "saved in %s\n" % SAVE_FILE)

CASES = [
    # label, answers before the reader goes, the prompts they end at, the
    # copy's contents (None: no copy)
    ("after an add", ADD_VIDEO, 2, CATALOGUE + ADDED_VIDEO),
    ("with nothing changed", "", 1, None),
]


def read_to_prompt(fd, prompts, deadline):
    """Reads the screen from `fd` until it ends with the prompt, seen
    `prompts` times."""
    screen = b""
    end = time.monotonic() + deadline
    while not (screen.endswith(PROMPT) and screen.count(PROMPT) >= prompts):
        left = end - time.monotonic()
        ready, _, _ = select.select([fd], [], [], max(left, 0))
        chunk = os.read(fd, 65536) if ready else b""
        if not chunk:
            raise Failure("the screen never came to prompt %d (%s); it ends with %r" % (
                prompts, "the output ended" if ready else "waited %.0f s" % deadline,
                screen[-200:]))
        screen += chunk
    return screen


def run_case(wine, program, work, label, answers, prompts, copy):
    folder = os.path.join(work, label.replace(" ", "-"))
    os.mkdir(folder)
    with open(os.path.join(folder, DATA_FILE), "wb") as f:
        f.write(CATALOGUE.encode("gbk"))
    env = dict(os.environ, WINEDEBUG="-all", LC_ALL="C")
    screen_read, screen_write = os.pipe()
    proc = subprocess.Popen(wine + [program, DATA_FILE], cwd=folder, env=env,
                            stdin=subprocess.PIPE, stdout=screen_write, stderr=subprocess.PIPE)
    os.close(screen_write)
    try:
        proc.stdin.write(answers.encode("gbk"))
        proc.stdin.flush()
        read_to_prompt(screen_read, prompts, FIRST_SCREEN_DEADLINE)
        os.close(screen_read)
        screen_read = -1
        proc.stdin.write(b"1\n")
        proc.stdin.flush()
        try:
            _, err = proc.communicate(timeout=EXIT_DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("%s: the program did not end within %.0f s of the write that fails"
                          % (label, EXIT_DEADLINE))
    finally:
        if screen_read >= 0:
            os.close(screen_read)
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    if proc.returncode != 1:
        raise Failure("%s: the program ended with status %d, not 1; standard error: %r" % (
            label, proc.returncode, err))
    expected_err = SAVED_LINE if copy is not None else ""
    if err != expected_err.encode("gbk"):
        raise Failure("%s: standard error holds %r, not %r" % (label, err, expected_err))
    names = sorted(os.listdir(folder))
    expected_names = sorted([DATA_FILE] + ([SAVE_FILE] if copy is not None else []))
    if names != expected_names:
        raise Failure("%s: the folder holds %s, not %s" % (label, names, expected_names))
    if copy is not None:
        with open(os.path.join(folder, SAVE_FILE), "rb") as f:
            saved = f.read()
        if saved != copy.encode("gbk"):
            raise Failure("%s: %s holds %r, not %r" % (label, SAVE_FILE, saved,
                                                       copy.encode("gbk")))
    with open(os.path.join(folder, DATA_FILE), "rb") as f:
        if f.read() != CATALOGUE.encode("gbk"):
            raise Failure("%s: the data file was changed" % label)
    print("ok: %s: status 1, %s" % (label, "the copy and its line" if copy is not None
                                    else "no copy, nothing on standard error"))


def run(args, work):
    program, wine = program_and_wine(args)
    for case in CASES:
        run_case(wine, program, work, *case)


def main():
    args = arguments(__doc__).parse_args()
    return run_in_scratch(run, args, "tavrik-closed-output-",
                          "a standard output whose reader went away, under wine")


if __name__ == "__main__":
    sys.exit(main())
