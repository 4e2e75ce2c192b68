#!/usr/bin/env python3
"""Checks the load progress line on a large catalogue.

The program loads a generated catalogue (bench/generate_catalogue.py, a
million records by default) and saves it at once, twice under each console
locale (LC_ALL=C, the line in GBK; LC_ALL=C.UTF-8, the line in UTF-8):

  pipe  standard input, output and error are pipes;
  pty   standard error is a pseudo-terminal, standard input and output are
        pipes as before.

Both runs must end with exit status 0, write byte for byte the same standard
output and save the catalogue unchanged. The pipe run must write nothing at
all to standard error. On the pseudo-terminal the program must write only
progress lines, each "\\r", the text, and ESC [ K, then one erase "\\r" ESC [ K
at the end: at least one line, with record counts that grow, percentages
that never fall, stay within 100 and agree with the counts, and no more
redraws than four a second allow over the time the load took.

The program runs on one processor, where it loads the file in order: on
several it reads a large file in pieces at once, too fast for the line at
any size worth generating here (the loader's unit tests check the line's
figures for a load in pieces).

The line is shown only for loads that take more than half a second. How long
the load took is read off standard output (from the first question to the
screen clear of the main menu). Each run is judged by its own time, since on
a busy machine one run of the same file may take twice as long as the next:
while a run's load takes less than MIN_LOAD seconds and shows no line (the
pseudo-terminal's) or nothing on standard error (the pipe's), it is too
short to say whether the line had to show, and the catalogue is doubled and
both run again, so that a faster program or machine still gets loads that
must show the line.

    progress_pty.py --program PATH [--records N] [--keep DIR]
"""

import argparse
import os
import pty
import re
import selectors
import shutil
import subprocess
import sys
import tempfile
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "bench", "generate_catalogue.py")

CLS = b"\x1b[H\x1b[2J"
ERASE = b"\r\x1b[K"
MIN_LOAD = 1.0          # seconds: twice the time after which the line shows
MAX_DOUBLINGS = 3       # at most 8 times the records asked for
REDRAWS_PER_SECOND = 4
DEADLINE = 600.0        # seconds for one run

LOCALES = {
    "C": "gbk",
    "C.UTF-8": "utf-8",
}
FIRST_QUESTION = "请輸入數據文件的名字："
# The line's text around the record count and the percentage.
LOADING, RECORDS, OPEN, CLOSE = "載入中：", " 條記錄", "（", "%）"


class Failure(Exception):
    pass


class Run:
    def __init__(self, status, stdout, stderr, load_seconds):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.load_seconds = load_seconds


def run_program(program, workdir, data, saved, locale, stderr_pty):
    """Runs one load and save. Returns a Run."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
    env["LC_ALL"] = locale
    answers = f"{data}\n4\n{saved}\n".encode(LOCALES[locale])
    question = FIRST_QUESTION.encode(LOCALES[locale])

    master = slave = None
    if stderr_pty:
        master, slave = pty.openpty()
        tty.setraw(slave)  # the bytes as written, no line discipline
    started = time.monotonic()
    one_processor = {min(os.sched_getaffinity(0))}
    proc = subprocess.Popen(
        [program], cwd=workdir, env=env, stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=slave if stderr_pty else subprocess.PIPE,
        preexec_fn=lambda: os.sched_setaffinity(0, one_processor))
    if slave is not None:
        os.close(slave)
    proc.stdin.write(answers)
    proc.stdin.close()

    sel = selectors.DefaultSelector()
    out_fd = proc.stdout.fileno()
    err_fd = master if stderr_pty else proc.stderr.fileno()
    sel.register(out_fd, selectors.EVENT_READ)
    sel.register(err_fd, selectors.EVENT_READ)
    chunks = {out_fd: bytearray(), err_fd: bytearray()}
    asked_at = cleared_at = None
    try:
        while sel.get_map():
            if time.monotonic() - started > DEADLINE:
                proc.kill()
                raise Failure(f"the run took more than {DEADLINE:.0f} s")
            for key, _ in sel.select(timeout=1.0):
                try:
                    data_read = os.read(key.fd, 1 << 16)
                except OSError:  # EIO: the pty's last writer has gone
                    data_read = b""
                if not data_read:
                    sel.unregister(key.fd)
                    continue
                chunks[key.fd] += data_read
                if key.fd == out_fd:
                    now = time.monotonic()
                    if asked_at is None and question in chunks[out_fd]:
                        asked_at = now
                    if cleared_at is None and CLS in chunks[out_fd]:
                        cleared_at = now
        status = proc.wait(timeout=DEADLINE)
    finally:
        sel.close()
        if master is not None:
            os.close(master)
        proc.stdout.close()
        if proc.stderr is not None:
            proc.stderr.close()
    if asked_at is None or cleared_at is None:
        raise Failure(f"LC_ALL={locale}: the first question or the menu never "
                      f"came (exit status {status})")
    return Run(status, bytes(chunks[out_fd]), bytes(chunks[err_fd]),
               cleared_at - asked_at)


def progress_pattern(encoding):
    draw = (re.escape(b"\r" + LOADING.encode(encoding)) + rb"(\d+)"
            + re.escape(RECORDS.encode(encoding))
            + re.escape(OPEN.encode(encoding)) + rb"(\d+)"
            + re.escape(CLOSE.encode(encoding)) + re.escape(b"\x1b[K"))
    return re.compile(draw)


def check_progress(terminal, encoding, records, load_seconds):
    """Checks what the pty showed; returns the number of redraws."""
    draw = progress_pattern(encoding)
    whole = re.compile(b"(?:" + draw.pattern + b")+" + re.escape(ERASE))
    if not whole.fullmatch(terminal):
        raise Failure("the terminal shows more or less than progress lines and "
                      f"one erase at the end: {terminal[:200]!r} ... "
                      f"{terminal[-200:]!r}")
    draws = [(int(m.group(1)), int(m.group(2))) for m in draw.finditer(terminal)]
    last_count, last_percent = 0, 0
    for count, percent in draws:
        if count <= last_count:
            raise Failure(f"the record count does not grow: {draws}")
        if percent < last_percent or percent > 100:
            raise Failure(f"the percentage falls or passes 100: {draws}")
        if count > records:
            raise Failure(f"{count} records shown of {records}: {draws}")
        # Records are of much the same size all through the file.
        if abs(percent - 100.0 * count / records) > 5:
            raise Failure(f"{percent}% shown at {count} of {records} records")
        last_count, last_percent = count, percent
    most = int(load_seconds * REDRAWS_PER_SECOND) + 1
    if len(draws) > most:
        raise Failure(f"{len(draws)} redraws in a load of {load_seconds:.2f} s "
                      f"(at most {most})")
    return len(draws)


def double(path):
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "ab") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--records", type=int, default=1000000)
    parser.add_argument("--keep", help="work in this folder and keep it")
    args = parser.parse_args()
    program = os.path.abspath(args.program)

    workdir = args.keep or tempfile.mkdtemp(prefix="tavrik-progress-")
    os.makedirs(workdir, exist_ok=True)
    try:
        data = os.path.join(workdir, "catalogue.txt")
        subprocess.run([sys.executable, GENERATOR, str(args.records), data],
                       check=True, stdout=subprocess.DEVNULL)
        records = args.records
        with open(data, "rb") as f:
            original = f.read()

        failures = 0
        for locale, encoding in LOCALES.items():
            try:
                saved_pipe = os.path.join(workdir, "saved_pipe.txt")
                saved_pty = os.path.join(workdir, "saved_pty.txt")
                doublings = 0
                while True:
                    pipe = run_program(program, workdir, data, saved_pipe,
                                       locale, stderr_pty=False)
                    term = run_program(program, workdir, data, saved_pty,
                                       locale, stderr_pty=True)
                    too_short = [run for run in (pipe, term)
                                 if not run.stderr and run.load_seconds < MIN_LOAD]
                    if not too_short:
                        break
                    if doublings == MAX_DOUBLINGS:
                        raise Failure(f"{records} records load in "
                                      f"{too_short[0].load_seconds:.2f} s: too "
                                      "fast to show the line; give more --records")
                    double(data)
                    records *= 2
                    original += original
                    doublings += 1

                for name, run in (("pipe", pipe), ("pty", term)):
                    if run.status != 0:
                        raise Failure(f"{name} run: exit status {run.status}")
                if pipe.stderr:
                    raise Failure("standard error is a pipe, yet it got "
                                  f"{pipe.stderr[:200]!r}")
                if pipe.stdout != term.stdout:
                    raise Failure("standard output differs between the runs")
                for path in (saved_pipe, saved_pty):
                    with open(path, "rb") as f:
                        if f.read() != original:
                            raise Failure(f"{os.path.basename(path)} is not "
                                          "the catalogue loaded")
                    os.unlink(path)
                redraws = check_progress(term.stderr, encoding, records,
                                         term.load_seconds)
                print(f"ok: LC_ALL={locale}: {records} records loaded in "
                      f"{term.load_seconds:.2f} s with {redraws} progress "
                      f"lines on the terminal, none on the pipe, the same "
                      f"standard output")
            except Failure as e:
                failures += 1
                print(f"FAIL: LC_ALL={locale}: {e}")
        return 1 if failures else 0
    finally:
        if not args.keep:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
