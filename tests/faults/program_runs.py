"""Runs of the whole program that a test drives step by step, for the tests of
two programs at one data file and of other users' files (two_savers.py,
other_users.py); nothing_lost.py shares its environment and its Problem.

A Run starts the program with its standard streams on pipes; threads collect
standard output and standard error, so that the test can wait until the
screen reaches a point while the program waits for input. Every wait is for a
condition, with WAIT seconds as the guard only.
"""

import os
import select
import subprocess
import sys
import threading

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import save_faults  # noqa: E402  (the comparison of file contents)

WAIT = 60  # seconds: the guard on every wait for the program

# --- The program's texts (GBK) -------------------------------------------

FILE_QUESTION = "请輸入數據文件的名字：".encode("gbk")
SAVE_QUESTION = "请输入你想保存到文件名\nTavrik$ ".encode("gbk")
REFUSAL = "對不起，你當前的輸入不合法，請重新輸入!\n".encode("gbk")
CHANGED_SINCE_LOAD = ("another program replaced or changed this data file since it was "
                      "loaded; it is kept as it is (save under another name)")


def add_book(title):
    """Command 1 typed at the keyboard: a book with `title` (GBK bytes) and
    every other answer left to its default, and the two Enters of the pause."""
    return b"1\nBOOK\n" + title + b"\n" * 8 + b"\n\n"


def saved_book(title):
    """The record that add_book(title) adds to the end of a saved file."""
    fields = [b"BOOK", title, b"Ilvar Sentrow", b"GENERAL", b"AVAILABLE", b"qvx",
              b"12345678901", b"1987", b"1208", b""]
    return b"".join(f + b"\n" for f in fields)


class Problem(Exception):
    """The run went wrong in a way that stops the case."""


def environment(extra=None):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
    env["LC_ALL"] = "C"
    env.update(extra or {})
    if "LD_PRELOAD" in env:
        # A sanitized program wants its runtime first among the libraries; the
        # shims only wrap a few calls and pass them on.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") +
                               ":verify_asan_link_order=0").lstrip(":")
    return env


class Run:
    """One run of `command` (the program, after a runner such as wine64) in
    `work`, its standard streams on pipes. `popen` adds Popen's arguments
    (user, group: another user; pass_fds).

    A stream counts as ended when the program has exited and what it wrote
    has been read, not when the pipe is closed: wine's own processes keep
    the pipes of the program that started them open for a while after it
    has gone."""

    def __init__(self, command, work, env=None, **popen):
        self.proc = subprocess.Popen(
            command, cwd=work, env=environment(env), stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen)
        self.out, self.err = bytearray(), bytearray()
        self.cond = threading.Condition()
        self.ended = 0
        # Readable once the program has exited.
        self.exited_read, self.exited_write = os.pipe()
        self.readers = [threading.Thread(target=self._collect, args=(f, buf), daemon=True)
                        for f, buf in ((self.proc.stdout, self.out), (self.proc.stderr, self.err))]
        self.readers.append(threading.Thread(target=self._wait_for_exit, daemon=True))
        for t in self.readers:
            t.start()

    def _wait_for_exit(self):
        self.proc.wait()
        os.write(self.exited_write, b"x")

    def _collect(self, f, buf):
        fd = f.fileno()
        exited = False
        while True:
            if not exited:
                ready, _, _ = select.select([fd, self.exited_read], [], [])
                if fd not in ready:
                    # Whatever the program wrote is in the pipe: read it
                    # without waiting, up to what is there.
                    exited = True
                    os.set_blocking(fd, False)
            try:
                data = os.read(fd, 1 << 16)
            except BlockingIOError:
                data = b""
            with self.cond:
                if not data:
                    self.ended += 1
                    self.cond.notify_all()
                    return
                buf += data
                self.cond.notify_all()

    def send(self, data):
        fd = self.proc.stdin.fileno()
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]

    def wait_until(self, condition, what):
        """Waits until condition(stdout so far, both streams ended) holds."""
        with self.cond:
            if not self.cond.wait_for(lambda: condition(self.out, self.ended == 2), WAIT):
                raise Problem("waited %d s in vain until %s; the screen ends with %r; "
                              "standard error: %r" % (WAIT, what, bytes(self.out[-200:]),
                                                      bytes(self.err[-1000:])))

    def wait_for(self, text, times=1):
        """Waits until standard output ends with `text`, seen `times` times in
        all."""
        def reached(out, ended):
            if ended and not (out.endswith(text) and out.count(text) >= times):
                raise Problem("the program ended before the screen came to %r; it ends "
                              "with %r; standard error: %r" % (
                                  text[-60:], bytes(out[-200:]), bytes(self.err[-1000:])))
            return out.endswith(text) and out.count(text) >= times
        self.wait_until(reached, "the screen came to %r" % text[-60:])

    def finish(self, input_open=False):
        """Closes standard input and waits for the end of the run: (status,
        stdout, stderr). With `input_open`, standard input is closed only once
        the run has ended (after a signal, which is to end it alone)."""
        try:
            if not input_open and not self.proc.stdin.closed:
                self.proc.stdin.close()
            status = self.proc.wait(WAIT)
            self.proc.stdin.close()
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Problem("the program did not end within %d s; its screen ends with %r" % (
                WAIT, bytes(self.out[-200:])))
        for t in self.readers:
            t.join(WAIT)
        if self.exited_read is not None:
            os.close(self.exited_read)
            os.close(self.exited_write)
            self.exited_read = self.exited_write = None
        return status, bytes(self.out), bytes(self.err)

    def kill(self):
        """Ends the run, if it has not ended, and waits for it."""
        if self.proc.poll() is None:
            self.proc.kill()
        if self.exited_read is not None:
            self.finish()


def wait_for_note(fd, note, who="the program"):
    """Reads the pipe `fd` until save_fault_shim has written `note` there.
    False when the pipe's writing end closed first: the program ended."""
    got = b""
    while not got.endswith(note):
        ready, _, _ = select.select([fd], [], [], WAIT)
        if not ready:
            raise Problem("waited %d s in vain for %s to note %r" % (WAIT, who, note))
        data = os.read(fd, 64)
        if not data:
            return False
        got += data
    return True


def check_file(path, want, what=None):
    """Problems, when the file at `path` is missing or does not hold `want`."""
    what = what or os.path.basename(path)
    if not os.path.isfile(path):
        return ["%s is missing" % what]
    return save_faults.compare(what, want, read(path))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(path, data, mode=0o644):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)
