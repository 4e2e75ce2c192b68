#!/usr/bin/env python3
"""Runs the tavrik program at a UTF-8 terminal and checks what it shows.

Each scenario starts the program in a pseudo-terminal (pty.fork) under
LC_ALL=C.UTF-8 and types its answers one at a time, each only once the
question it answers has appeared on the terminal and the screen ends with it:
a question still held in a buffer while the program waits for its answer
makes the scenario fail at its deadline. The terminal echoes what is typed,
as a real one does (an Enter is typed as CR and echoed as CR LF).

The same answers are then given to the program under LC_ALL=C through pipes,
typed in GBK. The terminal run must show exactly that run's output decoded as
GB18030 and written in UTF-8 (line ends as CR LF, each byte at which no
character can be decoded as one U+FFFD), end with the same exit status, and
leave byte for byte the same saved file.

Scenarios:
  catalogue      load Chinese titles, list them (command 3, kind 1, no
                 condition twice, no sort order), add a book whose title and
                 author are typed in Chinese, save. The framed main menu's
                 rows are each 30 columns wide, counting East Asian wide and
                 full-width characters as two.
  invalid bytes  a data file whose title holds bytes that are not GBK, and a
                 title typed in bytes that are not UTF-8: the screen shows one
                 U+FFFD for each byte at which no character can be decoded,
                 the typed bytes are stored and saved as they were received.
  end of input   Ctrl-D at the menu: the run ends with exit status 1.
  locale         through pipes, the first of LC_ALL, LC_CTYPE and LANG that
                 is set and not empty decides whether the first question
                 comes in UTF-8 or in GBK.
"""

import argparse
import errno
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_dialogues import gbk_screen_to_utf8  # noqa: E402

CLS = b"\x1b[H\x1b[2J"
DEADLINE = 30.0  # seconds for each question to appear
LOCALE_VARS = ("LC_ALL", "LC_CTYPE", "LANG")


class Failure(Exception):
    pass


def base_env(**locale):
    env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARS}
    env.update(locale)
    return env


class Answer:
    """What the user types: text (where "\\n" is the Enter key) and raw bytes."""

    def __init__(self, *parts):
        self.parts = parts

    def encoded(self, encoding, enter):
        out = b""
        for part in self.parts:
            if isinstance(part, bytes):
                out += part
            else:
                out += part.replace("\n", enter).encode(encoding)
        return out


def screen_text(text):
    """How a text the program writes with "\\n" arrives at the terminal."""
    return text.replace("\n", "\r\n").encode("utf-8")


class Terminal:
    def __init__(self, program, cwd, env):
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                os.execve(program, [program], env)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.received = bytearray()
        self.closed = False

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.fd, 65536)
        except OSError as e:
            if e.errno != errno.EIO:
                raise
            data = b""
        if data:
            self.received += data
        else:
            self.closed = True

    def wait_until(self, done, what):
        deadline = time.monotonic() + DEADLINE
        while not done():
            left = deadline - time.monotonic()
            if left <= 0 or self.closed:
                tail = bytes(self.received[-300:]).decode("utf-8", "replace")
                raise Failure("%s did not come%s; the terminal ends with:\n%s" % (
                    what, " (the program ended)" if self.closed else "", tail))
            self._read(left)

    def type(self, keys):
        os.write(self.fd, keys)

    def finish(self):
        """Reads to the end of the run and returns the exit status."""
        self.wait_until(lambda: self.closed, "the end of the run")
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)

    def kill(self):
        try:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        except OSError:
            pass


def run_in_terminal(program, work, steps):
    """Plays the steps; returns (program output per step, exit status)."""
    term = Terminal(program, work, base_env(LC_ALL="C.UTF-8"))
    chunks = []
    mark = 0
    try:
        for question, answer in steps:
            if question is not None:
                tail = screen_text(question)
                term.wait_until(lambda: term.received[mark:].endswith(tail),
                                "the question %r" % question)
            chunks.append(bytes(term.received[mark:]))
            keys = answer.encoded("utf-8", "\r")
            start = len(term.received)
            term.type(keys)
            echo = keys.replace(b"\r", b"\r\n")
            term.wait_until(lambda: len(term.received) >= start + len(echo),
                            "the echo of %r" % keys)
            if bytes(term.received[start:start + len(echo)]) != echo:
                raise Failure("typed %r, the terminal echoed %r" % (
                    keys, bytes(term.received[start:start + len(echo)])))
            mark = start + len(echo)
        status = term.finish()
        chunks.append(bytes(term.received[mark:]))
        return chunks, status
    except BaseException:
        term.kill()
        raise


def run_with_pipes(program, work, steps):
    typed = b"".join(answer.encoded("gbk", "\n") for _, answer in steps)
    proc = subprocess.run([program], input=typed, cwd=work, env=base_env(LC_ALL="C"),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return proc.stdout, proc.returncode


def width(text):
    return sum(2 if unicodedata.east_asian_width(c) in ("W", "F") else 1 for c in text)


def check_main_menu(chunk):
    """The framed menu after the last screen clear of the chunk."""
    rows = chunk[chunk.rindex(CLS) + len(CLS):].decode("utf-8").split("\r\n")
    menu = rows[:8]
    if menu[0] != "*" * 30 or menu[3] != "* 2.刪除物品；               *":
        raise Failure("not the main menu:\n%s" % "\n".join(menu))
    for row in menu:
        if width(row) != 30 or not (row.startswith("*") and row.endswith("*")):
            raise Failure("menu row %r is %d columns wide" % (row, width(row)))


def compare_runs(program, data_files, steps, saved):
    """Runs the steps at the terminal and through pipes; returns the
    terminal's program output per step and the saved file's bytes."""
    tty_work = tempfile.mkdtemp(prefix="tavrik-pty-")
    pipe_work = tempfile.mkdtemp(prefix="tavrik-pty-ref-")
    try:
        for work in (tty_work, pipe_work):
            for name, data in data_files.items():
                with open(os.path.join(work, name), "wb") as f:
                    f.write(data)
        chunks, status = run_in_terminal(program, tty_work, steps)
        want, want_status = run_with_pipes(program, pipe_work, steps)
        got = b"".join(chunks).replace(b"\r\n", b"\n")
        want = gbk_screen_to_utf8(want)
        if got != want:
            n = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]),
                     min(len(got), len(want)))
            raise Failure("the terminal shows, from byte %d:\n%s\nexpected:\n%s" % (
                n, got[max(0, n - 60):n + 200].decode("utf-8", "replace"),
                want[max(0, n - 60):n + 200].decode("utf-8", "replace")))
        if status != want_status:
            raise Failure("exit status %d at the terminal, %d through pipes" % (
                status, want_status))
        if saved is None:
            return chunks, None
        files = []
        for work in (tty_work, pipe_work):
            with open(os.path.join(work, saved), "rb") as f:
                files.append(f.read())
        if files[0] != files[1]:
            raise Failure("%s differs:\nterminal run: %r\npipe run:     %r" % (
                saved, files[0], files[1]))
        return chunks, files[0]
    finally:
        shutil.rmtree(tty_work, ignore_errors=True)
        shutil.rmtree(pipe_work, ignore_errors=True)


def book(title, author, pages):
    return (b"BOOK\n" + title + b"\n" + author.encode("gbk") + b"\n\nCHECKED_OUT\n" +
            "人民文學出版社".encode("gbk") + b"\n\n1982\n" + pages + b"\n\n")


PROMPT = "Tavrik$ "

LIST_ALL_BOOKS = [
    (PROMPT, Answer("3\n")),  # main menu: show
    (PROMPT, Answer("1\n")),  # kind: book
    (PROMPT, Answer("1\n")),  # no condition
    (PROMPT, Answer("1\n")),  # no condition
    (PROMPT, Answer("\n")),   # no sort order
]


def add_book(title, author):
    return [
        (PROMPT, Answer("1\n")),
        ("輸入物品的類別:", Answer("BOOK\n")),
        ("輸入標題:", Answer(*title, "\n")),
        ("輸入作者（默認值為“Ilvar Sentrow”）:", Answer(author, "\n")),
        ("輸入評級（默認值為“GENERAL”）:", Answer("\n")),
        ("輸入狀態（默認值為“AVAILABLE”）:", Answer("\n")),
        ("輸入出版社的名字（默認值為“qvx”）:", Answer("上海古籍出版社\n")),
        ("輸入ISBN號（默認值為“12345678901”）:", Answer("\n")),
        ("輸入出版年份（默認值為1987）:", Answer("1975\n")),
        ("輸入書的頁數:（默認值為1208）", Answer("\n")),
        (None, Answer("\n")),  # the pause after the command
        (None, Answer("\n")),
    ]


SAVE = [
    (PROMPT, Answer("4\n")),
    ("请输入你想保存到文件名\n" + PROMPT, Answer("out.txt\n")),
]


def scenario_catalogue(program):
    data = {"books.txt": book("紅樓夢".encode("gbk"), "曹雪芹", b"1606") +
            book("西遊記".encode("gbk"), "吳承恩", b"") +
            book("三國演義".encode("gbk"), "羅貫中", b"640")}
    steps = ([("请輸入數據文件的名字：", Answer("books.txt\n"))] + LIST_ALL_BOOKS +
             [("頁數:640\n\n", Answer("\n")), (None, Answer("\n"))] +
             add_book(["水滸傳"], "施耐庵") + SAVE)
    chunks, saved = compare_runs(program, data, steps, "out.txt")
    check_main_menu(chunks[1])
    shown = b"".join(chunks)
    for title in ("1標題:《紅樓夢》", "3標題:《三國演義》"):
        if screen_text(title) not in shown:
            raise Failure("the listing does not show %r" % title)
    added = "BOOK\n水滸傳\n施耐庵\nGENERAL\nAVAILABLE\n上海古籍出版社\n".encode("gbk")
    if added not in saved:
        raise Failure("out.txt lacks the added book in GBK:\n%r" % saved)


def scenario_invalid_bytes(program):
    # 0x80 and 0xFF start no character; 0x81 starts one that ' ' cannot end.
    loaded = b"\x80\xff\x81 Ex"
    # Not UTF-8: a stray byte, sequences cut short by ASCII.
    typed = [b"\xff\xc3(", "記", b"\xe4)"]
    data = {"bad.txt": book(loaded, "無名氏", b"77")}
    steps = ([("请輸入數據文件的名字：", Answer("bad.txt\n"))] +
             add_book(typed, "某人") + LIST_ALL_BOOKS +
             [("頁數:1208\n\n", Answer("\n")), (None, Answer("\n"))] + SAVE)
    chunks, saved = compare_runs(program, data, steps, "out.txt")
    shown = b"".join(chunks)
    for title in ("1標題:《\ufffd\ufffd\ufffd Ex》", "2標題:《\ufffd\ufffd(記\ufffd)》"):
        if screen_text(title) not in shown:
            raise Failure("the listing does not show %r" % title)
    for title in (loaded, Answer(*typed).encoded("gbk", "\n")):
        if b"BOOK\n" + title + b"\n" not in saved:
            raise Failure("out.txt does not hold the title %r:\n%r" % (title, saved))


def scenario_end_of_input(program):
    work = tempfile.mkdtemp(prefix="tavrik-pty-")
    try:
        open(os.path.join(work, "empty.txt"), "wb").close()
        term = Terminal(program, work, base_env(LC_ALL="C.UTF-8"))
        try:
            tail = screen_text("请輸入數據文件的名字：")
            term.wait_until(lambda: term.received.endswith(tail), "the first question")
            term.type(b"empty.txt\r")
            tail = screen_text("\n" + PROMPT)
            term.wait_until(lambda: term.received.endswith(tail), "the main menu")
            term.type(b"\x04")  # Ctrl-D: end of input at the terminal
            status = term.finish()
        except BaseException:
            term.kill()
            raise
        if status != 1:
            raise Failure("exit status %d after Ctrl-D, expected 1" % status)
        if os.listdir(work) != ["empty.txt"]:
            raise Failure("the folder holds %s" % os.listdir(work))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def scenario_locale(program):
    question = "请輸入數據文件的名字："
    cases = [
        ({"LC_ALL": "C.UTF-8"}, "utf-8"),
        ({"LANG": "en_US.UTF-8"}, "utf-8"),
        ({"LC_CTYPE": "de_DE.utf8", "LANG": "C"}, "utf-8"),
        ({"LC_ALL": "", "LC_CTYPE": "", "LANG": "zh_CN.Utf-8@x"}, "utf-8"),
        ({"LC_ALL": "", "LC_CTYPE": "C.UTF-8", "LANG": "zh_CN.GBK"}, "utf-8"),
        ({"LC_ALL": "C", "LANG": "C.UTF-8"}, "gbk"),
        ({"LC_ALL": "POSIX", "LC_CTYPE": "C.UTF-8"}, "gbk"),
        ({"LC_CTYPE": "zh_CN.GBK", "LANG": "en_US.UTF-8"}, "gbk"),
        ({"LANG": "UTF-8"}, "gbk"),
        ({}, "gbk"),
    ]
    work = tempfile.mkdtemp(prefix="tavrik-locale-")
    try:
        for env, encoding in cases:
            proc = subprocess.run([program], input=b"no-such-file\n", cwd=work,
                                  env=base_env(**env), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60)
            if proc.stdout != question.encode(encoding) or proc.returncode != 1:
                raise Failure("under %s: exit status %d, output %r, expected %r in %s" % (
                    env, proc.returncode, proc.stdout, question, encoding))
    finally:
        shutil.rmtree(work, ignore_errors=True)


SCENARIOS = [
    ("catalogue", scenario_catalogue),
    ("invalid bytes", scenario_invalid_bytes),
    ("end of input", scenario_end_of_input),
    ("locale", scenario_locale),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    passed = failed = 0
    for name, scenario in SCENARIOS:
        try:
            scenario(program)
        except Failure as e:
            failed += 1
            print("FAIL %s\n%s" % (name, e))
        else:
            passed += 1
            print("ok   %s" % name)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
