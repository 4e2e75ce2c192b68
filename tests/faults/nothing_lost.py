#!/usr/bin/env python3
"""Nothing lost: signals, limits and other programs against the whole program.

Each case runs the real program (LC_ALL=C, so the screen is GBK) in a scratch
folder, most of them with standard input on a pipe that the test feeds step
by step: it waits until the screen shows that the program has reached a
point (the add's last question, the menu, the save question), then acts
(sends a signal, changes the data file) and feeds the rest. There are no
fixed sleeps: every wait is for a condition, with a generous timeout as the
only guard.

  signals     SIGHUP, SIGTERM and SIGINT after the load. With an add or a
              deletion unsaved, the catalogue is written to NAME.save beside
              the data file (the first free of NAME.save, NAME.save.1, ...;
              $HOME/tavrik.save when the folder cannot be written), exactly as
              command 4 saves it, one line on standard error names it,
              standard output gets nothing more and the run ends by the
              signal; a second signal during the copy changes nothing, and a
              copy that fits nowhere is left nowhere. With nothing changed,
              or before the load has ended: no file, nothing on standard
              error. A signal during the exit command's save lets the save
              finish and copies nothing; one during a save that fails writes
              the copy and drops the refusal.
  input end   standard input that ends (or fails) with changes unsaved
              writes the same rescue copy, named in one line, status 1; a
              signal caught as the input ends is acted on all the same; a
              terminal window closed from under the program (a tmux pane
              with an interactive shell) ends the run as SIGHUP does; a
              standard output whose reader has gone ends it with the copy
              and status 1.
  limits      under RLIMIT_FSIZE the save is refused ("File too large") and
              nothing is left behind; under RLIMIT_AS a load that does not fit
              ends with status 1 and one line, and memory running out after
              an unsaved add writes the rescue copy; the exit command's save
              that runs out on its threads is made again in turn; no run
              aborts under a small limit; a sort answer of 200,000
              characters costs no memory.
  versions    a data file that another process keeps replacing by two large
              versions loads as exactly one of them.
  refusals    the save refuses the data file once another program replaced
              or changed it (also while the save was being written), a file
              the user may not write, and a device.

    nothing_lost.py --program TAVRIK --kill-shim SO --full-disk-shim SO
                    --input-end-shim SO --case NAME [--case NAME ...]
    nothing_lost.py --list

--list prints one line per case: its name, its timeout in seconds and its
labels (comma-separated, "-" for none); the label "memory" marks the cases
that set RLIMIT_AS or measure the resident set.

Exit status: 0 when every chosen case passes, 1 when one fails, 77 when the
only chosen case cannot be set up here (it prints why).
"""

import argparse
import fcntl
import multiprocessing
import os
import pwd
import resource
import select
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import save_faults  # noqa: E402  (the faults' shared texts and helpers)
from program_runs import Problem, environment  # noqa: E402  (the runs' environment)
from save_faults import ADD_VIDEO_INPUT, ADDED_VIDEO, BUFFER, REFUSAL, SAVE_QUESTION  # noqa: E402

SKIPPED = 77
WAIT = 45  # seconds: the guard on every wait for the program

# --- The program's texts (GBK) -------------------------------------------

CLS = b"\x1b[H\x1b[2J"
FILE_QUESTION = "请輸入數據文件的名字：".encode("gbk")
MAIN_MENU = CLS + "\n".join([
    "*" * 30,
    "*" + " " * 28 + "*",
    "* 1.新增一個物品；" + " " * 10 + " *",
    "* 2.刪除物品；" + " " * 14 + " *",
    "* 3.顯示滿足搜索條件的物品； *",
    "* 4.退出。" + " " * 18 + " *",
    "*" + " " * 28 + "*",
    "*" * 30,
    "",
    "",
]).encode("gbk") + b"Tavrik$ "
# The last question of the video that ADD_VIDEO_INPUT adds: once it is on the
# screen, the program holds every answer (they came in one write) and stores
# the item before it next reads, at the pause.
LAST_ADD_QUESTION = "輸入視頻時長（以整分鐘計。默認值為50）:".encode("gbk")
ADD_TO_PAUSE = ADD_VIDEO_INPUT[:-2]   # the add without the two keys of its pause
PAUSE = b"\n\n"
DELETED = "记录项已被删除！\n".encode("gbk")

SIGNALS = {"SIGHUP": signal.SIGHUP, "SIGTERM": signal.SIGTERM, "SIGINT": signal.SIGINT}
SHIM_SIGNAL = {"SIGHUP": "HUP", "SIGTERM": "TERM", "SIGINT": "INT"}


def gbk(text):
    return text.encode("gbk")


def rescued_line(signame, path):
    return "tavrik: %s: the catalogue with its unsaved changes is saved in %s" % (signame, path)


# --- A small catalogue, every field written out as a save writes it -------

def record(tag, *fields):
    return b"".join(f + b"\n" for f in (tag,) + fields + (b"",))


RED = record(b"BOOK", gbk("紅樓夢"), gbk("曹雪芹"), gbk("經典"), b"CHECKED_OUT",
             gbk("人民文學出版社"), b"9787020002207", b"1982", b"1606")
RIVER = record(b"PAINTING", gbk("清明上河圖"), gbk("張擇端"), b"A", b"AVAILABLE",
               gbk("中國"), b"528", b"25")
HEROES = record(b"VIDEO", gbk("英雄"), gbk("張藝謀"), b"PG-13", b"CHECKED_OUT",
                gbk("新畫面"), b"2002", b"99")
SMALL = RED + RIVER + HEROES
# Command 2: books whose title is 紅樓夢, the file's order, delete entry 1.
DELETE_RED = b"2\n1\n2\n" + gbk("紅樓夢") + b"\n1\n\n1\n"


def generate(records, seed):
    scratch = tempfile.mkdtemp(prefix="tavrik-nothing-lost-")
    try:
        return save_faults.generate(records, seed, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


# --- Running the program --------------------------------------------------

class Skip(Exception):
    pass


def child_setup(limits):
    """What runs in the child before the program: the three signals back to
    their defaults (a shell may have started the tests with SIGINT ignored,
    and the program leaves an ignored signal alone), and the limits."""
    def setup():
        for sig in SIGNALS.values():
            signal.signal(sig, signal.SIG_DFL)
        for which, value in limits:
            resource.setrlimit(which, (value, value))
    return setup


class Child:
    """One run with its standard streams on pipes. Threads collect standard
    output and standard error, so that the test can wait until the screen
    reaches a point while the program waits for input."""

    def __init__(self, program, work, env=None, limits=(), user=None):
        self.proc = subprocess.Popen(
            [program], cwd=work, env=environment(env), stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=child_setup(limits), **(user or {}))
        self.out, self.err = bytearray(), bytearray()
        self.cond = threading.Condition()
        self.ended = 0
        self.readers = [threading.Thread(target=self._collect, args=(f, buf), daemon=True)
                        for f, buf in ((self.proc.stdout, self.out), (self.proc.stderr, self.err))]
        for t in self.readers:
            t.start()

    def _collect(self, f, buf):
        fd = f.fileno()
        while True:
            data = os.read(fd, 1 << 16)
            with self.cond:
                if not data:
                    self.ended += 1
                    self.cond.notify_all()
                    return
                buf += data
                self.cond.notify_all()

    def send(self, data):
        """Writes `data` to standard input. A dialogue of up to 4 KiB goes in
        one write, which a pipe passes whole: the program's next read takes
        all of it at once. A program that ended before it read it all gets
        no more; finish() tells how it ended."""
        fd = self.proc.stdin.fileno()
        view = memoryview(data)
        try:
            while view:
                view = view[os.write(fd, view):]
        except BrokenPipeError:
            pass

    def close_input(self):
        if not self.proc.stdin.closed:
            self.proc.stdin.close()

    def wait_for(self, text, times=1):
        """Waits until standard output ends with `text`, seen `times` times in
        all. Returns the length of the screen so far."""
        def reached():
            return self.out.endswith(text) and self.out.count(text) >= times
        with self.cond:
            if not self.cond.wait_for(lambda: reached() or self.ended == 2, WAIT) or not reached():
                raise Problem("the screen never came to %r (%s); it ends with %r; "
                              "standard error: %r" % (
                                  text[-60:], "the program ended" if self.ended == 2
                                  else "waited %d s" % WAIT, bytes(self.out[-300:]),
                                  bytes(self.err[-2000:])))
            return len(self.out)

    def signal(self, sig):
        self.proc.send_signal(sig)

    def finish(self):
        """Waits for the end of the run: (status, stdout, stderr)."""
        try:
            status = self.proc.wait(WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Problem("the program did not end within %d s; its screen ends with %r" % (
                WAIT, bytes(self.out[-300:])))
        finally:
            self.close_input()
        for t in self.readers:
            t.join(WAIT)
        return status, bytes(self.out), bytes(self.err)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.finish()


def run_whole(program, work, stdin, env=None, limits=(), user=None):
    """A run with all of standard input given at once and then closed:
    (status, stdout, stderr)."""
    child = Child(program, work, env, limits, user)
    try:
        child.send(stdin)
        child.close_input()
        return child.finish()
    except BaseException:
        child.kill()
        raise


def peak_resident_kib(pid):
    """The process's peak resident set so far (VmHWM), in KiB. Unlike the
    ru_maxrss of wait4 or getrusage, it counts the program alone: a child
    forked from this interpreter starts with the interpreter's pages
    resident, and ru_maxrss keeps that figure across the exec."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise Problem("/proc/%d/status gives no VmHWM" % pid)


def describe_status(status):
    if status < 0:
        return "ended by %s" % signal.Signals(-status).name
    return "exit status %d" % status


def stderr_lines(err):
    return err.decode("utf-8", "replace").splitlines()


class Has:
    """A line of standard error expected to contain every one of `parts`;
    a plain text is expected as the whole line."""

    def __init__(self, *parts):
        self.parts = parts

    def __repr__(self):
        return "a line with %s" % " and ".join(map(repr, self.parts))


def matches(want, line):
    return all(p in line for p in want.parts) if isinstance(want, Has) else want == line


def check_stderr(err, lines):
    got = stderr_lines(err)
    if len(got) != len(lines) or not all(matches(w, g) for w, g in zip(lines, got)):
        return ["standard error is %r, expected %r" % ([g[:300] for g in got[:6]], lines)]
    return []


def check_status(status, want, err):
    if status == want:
        return []
    return ["%s, expected %s; standard error: %r" % (
        describe_status(status), describe_status(want), err[-2000:])]


def check_file(path, want, what=None):
    what = what or os.path.basename(path)
    if not os.path.isfile(path):
        return ["%s is missing" % what]
    return save_faults.compare(what, want, save_faults.read(path))


def check_folder(work, names):
    got = sorted(os.listdir(work))
    if got != sorted(names):
        return ["the folder holds %s, expected %s" % (got, sorted(names))]
    return []


def scratch_folder():
    return tempfile.mkdtemp(prefix="tavrik-nothing-lost-")


def write_file(path, data, mode=0o644):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def saved_by_command_4(program, data, answers):
    """What command 4 saves after `answers` on a catalogue loaded from `data`:
    the bytes a rescue copy must hold."""
    work = scratch_folder()
    try:
        write_file(os.path.join(work, "data.txt"), data)
        status, _, err = run_whole(program, work, b"data.txt\n" + answers + b"4\nref.txt\n")
        if status != 0:
            raise Problem("the reference save: %s; standard error: %r" % (
                describe_status(status), err))
        return save_faults.read(os.path.join(work, "ref.txt"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def unprivileged(scratch, program):
    """How to run as a user whom permissions stop: as root that is nobody (root
    may write and read anything), otherwise the current user. Returns the
    program to run (a copy nobody can reach, as root) and the Popen
    arguments."""
    if os.geteuid() != 0:
        return program, {}
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        raise Skip("running as root and there is no user nobody to drop to")
    os.chmod(scratch, 0o755)
    local = os.path.join(scratch, "tavrik")
    shutil.copy2(program, local)
    os.chmod(local, 0o755)
    return local, dict(user=nobody.pw_uid, group=nobody.pw_gid, extra_groups=[])


def permissions_stop(user, folder):
    """Skips unless the user who runs the program is refused writing into a
    folder of mode 0555 (a capability such as CAP_DAC_OVERRIDE lets some
    users write anything)."""
    probe = os.path.join(folder, "probe")
    os.mkdir(probe)
    os.chmod(probe, 0o555)
    try:
        # The shell, since the interpreter running the tests may be out of
        # the user's reach.
        tried = subprocess.run(["/bin/sh", "-c", ': > "$1"', "sh", os.path.join(probe, "x")],
                               stderr=subprocess.DEVNULL, **user)
        if tried.returncode == 0:
            raise Skip("this user writes into a folder of mode 0555 (a capability such "
                       "as CAP_DAC_OVERRIDE), so no folder or file is closed to it")
    finally:
        os.chmod(probe, 0o755)
        shutil.rmtree(probe, ignore_errors=True)


# --- Signals after the load -------------------------------------------------

class Moment:
    """A point of the dialogue to send a signal at: the answers that lead
    there, the screen text that shows it is reached (seen `times` times),
    the catalogue a save would write then, the answers that end the command
    under way so that command 4 can follow (None: command 4 is under way),
    and the lines standard error holds before the signal's."""

    def __init__(self, label, answers, shows, times, catalogue, completes=b"", earlier=()):
        self.label, self.answers, self.shows, self.times = label, answers, shows, times
        self.catalogue, self.completes, self.earlier = catalogue, completes, list(earlier)


AT_THE_PAUSE_AFTER_AN_ADD = Moment(
    "at the pause after an add", ADD_TO_PAUSE, LAST_ADD_QUESTION, 1, SMALL + ADDED_VIDEO, PAUSE)
AT_THE_PAUSE_AFTER_A_DELETION = Moment(
    "at the pause after a deletion", DELETE_RED, DELETED, 1, RIVER + HEROES, PAUSE)
LATER_MOMENTS = [
    Moment("at the menu after an add", ADD_VIDEO_INPUT, MAIN_MENU, 2, SMALL + ADDED_VIDEO),
    Moment("at the menu after a deletion", DELETE_RED + PAUSE, MAIN_MENU, 2, RIVER + HEROES),
    Moment("at the menu after an add and a deletion", ADD_VIDEO_INPUT + DELETE_RED + PAUSE,
           MAIN_MENU, 3, RIVER + HEROES + ADDED_VIDEO),
    Moment("at the save question after an add", ADD_VIDEO_INPUT + b"4\n", SAVE_QUESTION, 1,
           SMALL + ADDED_VIDEO, None),
    Moment("after a save refused (a folder) after an add", ADD_VIDEO_INPUT + b"4\nfolder\n",
           REFUSAL + SAVE_QUESTION, 1, SMALL + ADDED_VIDEO, None,
           [Has("tavrik: not saved: folder: Is a directory")]),
]
UNCHANGED_MOMENTS = [
    Moment("at the menu right after the load", b"", MAIN_MENU, 1, None),
    Moment("at the menu after a listing of every book", b"3\n1\n1\n1\n\n" + PAUSE, MAIN_MENU, 2,
           None),
    Moment("at the menu after a deletion answered 0", b"2\n1\n1\n1\n\n0\n\n", MAIN_MENU,
           2, None),
    Moment("at the save question", b"4\n", SAVE_QUESTION, 1, None, None),
]


def signal_run(program, work, moment, signame, name=b"data.txt", env=None, user=None):
    """Runs to `moment`, sends the signal, and returns (status, what came on
    standard output after the signal, standard error)."""
    child = Child(program, work, env=env, user=user)
    try:
        child.send(name + b"\n" + moment.answers)
        at = child.wait_for(moment.shows, moment.times)
        child.signal(SIGNALS[signame])
        status, out, err = child.finish()
        return status, out[at:], err
    except BaseException:
        child.kill()
        raise


def check_signal_end(status, after, err, signame, lines):
    """The run ended by the signal, wrote nothing more on standard output,
    and standard error holds exactly `lines`."""
    problems = check_status(status, -SIGNALS[signame], err)
    if after:
        problems.append("standard output got %d bytes after the signal: %r" % (
            len(after), after[:300]))
    return problems + check_stderr(err, lines)


def contents(folder):
    """What the folder holds, by name: a file and its bytes, a link and its
    target, or a folder."""
    found = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            found[name] = ("link", os.readlink(path))
        elif os.path.isfile(path):
            found[name] = ("file", save_faults.read(path))
        else:
            found[name] = ("folder", None)
    return found


def check_contents(folder, before, added):
    """Everything in `before` is still there as it was, and `added` is all
    that is new."""
    now = contents(folder)
    problems = ["%s changed" % n for n, v in before.items() if n in now and now[n] != v]
    want = sorted(set(before) | set(added))
    if sorted(now) != want:
        problems.append("the folder holds %s, expected %s" % (sorted(now), want))
    return problems


def rescue_case(program, moment, signame, name="data.txt", existing=(), copy="data.txt.save"):
    """One signal at `moment` with changes unsaved: the rescue copy at `copy`
    (the first free name), exactly what command 4 saves, one line naming it;
    every file that was there before is kept as it was."""
    work = scratch_folder()
    try:
        where = os.path.join(work, os.path.dirname(name))
        os.makedirs(where, exist_ok=True)
        os.mkdir(os.path.join(work, "folder"))
        write_file(os.path.join(where, "data.txt"), SMALL)
        for setup in existing:
            setup(where)
        before = contents(where)
        status, after, err = signal_run(program, work, moment, signame, name=gbk(name))
        problems = check_signal_end(status, after, err, signame,
                                    moment.earlier + [rescued_line(signame, copy)])
        problems += check_file(os.path.join(work, copy), moment.catalogue, copy)
        problems += check_contents(where, before, [os.path.basename(copy)])
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_rescue_matches_command_4(program, moments):
    """The rescue copies are expected to hold exactly what command 4 would
    save at the same point: the moments' catalogues are checked against a
    save first."""
    problems = []
    for m in moments:
        if m.completes is not None:
            saved = saved_by_command_4(program, SMALL, m.answers + m.completes)
            problems += save_faults.compare("command 4 %s" % m.label, m.catalogue, saved)
    return problems


def rescues(program, moments, runs):
    """The moments' catalogues against command 4's saves, then the rescue
    case of each (moment, signal) of runs."""
    problems = check_rescue_matches_command_4(program, moments)
    for m, signame in runs:
        problems += ["%s %s: %s" % (signame, m.label, p) for p in rescue_case(program, m, signame)]
    return problems


def signal_after_add(program, **_):
    """SIGHUP, SIGTERM and SIGINT at the pause after an add: data.txt.save
    holds the catalogue with the added video."""
    m = AT_THE_PAUSE_AFTER_AN_ADD
    return rescues(program, [m], [(m, signame) for signame in SIGNALS])


def signal_after_deletion(program, **_):
    """SIGHUP, SIGTERM and SIGINT at the pause after a deletion: data.txt.save
    holds the catalogue without the deleted book."""
    m = AT_THE_PAUSE_AFTER_A_DELETION
    return rescues(program, [m], [(m, signame) for signame in SIGNALS])


def rotating(rows):
    """Each row with one of the three signals in turn."""
    names = list(SIGNALS)
    return [(row, names[i % len(names)]) for i, row in enumerate(rows)]


def signal_later_with_changes_unsaved(program, **_):
    """Signals at later points with changes still unsaved: at the menu after
    an add, a deletion or both, at the save question, after a refused save
    (its line on standard error comes first)."""
    return rescues(program, LATER_MOMENTS, rotating(LATER_MOMENTS))


def signal_with_nothing_changed(program, **_):
    """Signals with nothing to lose: right after the load (each signal),
    after a listing, a deletion answered 0, at the save question. No file is
    written, standard error stays empty, standard output gets nothing more,
    and the run ends by the signal."""
    problems = []
    runs = [(UNCHANGED_MOMENTS[0], s) for s in SIGNALS] + rotating(UNCHANGED_MOMENTS[1:])
    for m, signame in runs:
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), SMALL)
            status, after, err = signal_run(program, work, m, signame)
            p = check_signal_end(status, after, err, signame, [])
            p += check_file(os.path.join(work, "data.txt"), SMALL)
            p += check_folder(work, ["data.txt"])
            problems += ["%s %s: %s" % (signame, m.label, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return problems


def unread_bytes(fd):
    """How many bytes written to the pipe `fd` the reader has not taken."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0]


def until(condition, what):
    """Polls `condition` until it holds; WAIT seconds is the guard."""
    guard = time.monotonic() + WAIT
    while not condition():
        if time.monotonic() > guard:
            raise Problem("waited %d s in vain until %s" % (WAIT, what))
        os.sched_yield()


def wait_for_note(fd, note):
    """Reads the pipe `fd` until save_fault_shim has written `note` there;
    False when the program ended first."""
    got = b""
    while not got.endswith(note):
        ready, _, _ = select.select([fd], [], [], WAIT)
        if not ready:
            raise Problem("waited %d s in vain for the shim's %r" % (WAIT, note))
        data = os.read(fd, 64)
        if not data:
            return False
        got += data
    return True


def signal_before_the_load_ends(program, kill_shim, **_):
    """Signals before there is anything to lose: at the data file question,
    and in the middle of the load (save_fault_shim holds the program right
    after its first read of the data file). The run ends by the signal at
    once: no file, nothing on standard error, nothing on standard output
    after the question."""
    problems = []
    for signame, during_load in [(s, d) for s in SIGNALS for d in (False, True)]:
        label = "%s %s" % (signame, "during the load" if during_load else
                           "at the data file question")
        work = scratch_folder()
        child = None
        hold_read, hold_write = os.pipe()
        note_read, note_write = os.pipe()
        try:
            write_file(os.path.join(work, "data.txt"), SMALL)
            env = {"LD_PRELOAD": kill_shim, "TAVRIK_KILL_AT": "after:pread",
                   "TAVRIK_HOLD_FD": str(hold_read), "TAVRIK_NOTE_FD": str(note_write)}
            child = Child(program, work, env=env,
                          user=dict(pass_fds=(hold_read, note_write)))
            os.close(note_write)
            note_write = None
            at = child.wait_for(FILE_QUESTION)
            if during_load:
                child.send(b"data.txt\n")
                if not wait_for_note(note_read, b"held\n"):
                    raise Problem("the program ended before it was held in the load")
            child.signal(SIGNALS[signame])
            status, out, err = child.finish()
            p = check_signal_end(status, out[at:], err, signame, [])
            p += check_folder(work, ["data.txt"])
            problems += ["%s: %s" % (label, x) for x in p]
        except BaseException:
            if child:
                child.kill()
            raise
        finally:
            for fd in (hold_read, hold_write, note_read, note_write):
                if fd is not None:
                    os.close(fd)
            shutil.rmtree(work, ignore_errors=True)
    return problems


def taken_by_file(name, data):
    def setup(where):
        write_file(os.path.join(where, name), data)
    return setup


def taken_by_link(name, target):
    def setup(where):
        os.symlink(target, os.path.join(where, name))
    return setup


def signal_rescue_name_taken(program, **_):
    """The rescue copy takes the first free name: NAME.save.1 when NAME.save
    is taken (by a file, or by a link to a missing file, which is not
    followed), NAME.save.2 after both; NAME is the data file's name as typed,
    folder and all."""
    m = AT_THE_PAUSE_AFTER_AN_ADD
    rows = [
        # label, the name typed, what is there already, the copy's name
        ("data.txt.save taken", "data.txt", [taken_by_file("data.txt.save", b"mine\n")],
         "data.txt.save.1"),
        ("data.txt.save and data.txt.save.1 taken", "data.txt",
         [taken_by_file("data.txt.save", b"mine\n"), taken_by_file("data.txt.save.1", b"")],
         "data.txt.save.2"),
        ("data.txt.save a link to a missing file", "data.txt",
         [taken_by_link("data.txt.save", "missing")], "data.txt.save.1"),
        ("the data file typed with its folder", "sub/data.txt", [], "sub/data.txt.save"),
    ]
    problems = []
    for (label, name, existing, copy), signame in rotating(rows):
        problems += ["%s, %s: %s" % (label, signame, p)
                     for p in rescue_case(program, m, signame, name, existing, copy)]
    return problems


def signal_rescue_in_home(program, **_):
    """When the data file's folder cannot be written, the copy goes to
    $HOME/tavrik.save (tavrik.save.1 when that is taken); when the home
    folder cannot be written either, one line says the changes are lost and
    nothing is written. Runs as a user whom permissions stop (nobody, when
    the tests run as root)."""
    m = AT_THE_PAUSE_AFTER_AN_ADD
    rows = [
        # label, home writable, files already in home, the copy's name (None: lost)
        ("the folder read-only", True, [], "tavrik.save"),
        ("the folder read-only, tavrik.save taken", True, ["tavrik.save"], "tavrik.save.1"),
        ("the folder and the home folder read-only", False, [], None),
    ]
    problems = []
    for (label, home_writable, existing, copy), signame in rotating(rows):
        scratch = scratch_folder()
        data_dir, home = os.path.join(scratch, "data"), os.path.join(scratch, "home")
        try:
            local, user = unprivileged(scratch, program)
            permissions_stop(user, scratch)
            os.mkdir(data_dir)
            os.mkdir(home)
            write_file(os.path.join(data_dir, "data.txt"), SMALL)
            for name in existing:
                write_file(os.path.join(home, name), b"mine\n")
            os.chmod(data_dir, 0o555)
            os.chmod(home, 0o777 if home_writable else 0o555)
            home_before = contents(home)
            status, after, err = signal_run(local, data_dir, m, signame,
                                            env={"HOME": home}, user=user)
            if copy is None:
                line = Has("tavrik: %s: the unsaved changes are lost: " % signame)
                p = check_signal_end(status, after, err, signame, [line])
                p += check_contents(home, home_before, [])
            else:
                path = os.path.join(home, copy)
                p = check_signal_end(status, after, err, signame, [rescued_line(signame, path)])
                p += check_file(path, m.catalogue, "~/" + copy)
                p += check_contents(home, home_before, [copy])
            p += check_folder(data_dir, ["data.txt"])
            p += check_file(os.path.join(data_dir, "data.txt"), SMALL)
            problems += ["%s, %s: %s" % (label, signame, x) for x in p]
        finally:
            for d in (data_dir, home):
                if os.path.isdir(d):
                    os.chmod(d, 0o755)
            shutil.rmtree(scratch, ignore_errors=True)
    return problems


def signal_rescue_copy_fails(program, full_disk_shim, **_):
    """A rescue copy that cannot be written beside the data file: when the
    disk is full there (full_disk_shim fails one write), the copy goes to
    $HOME/tavrik.save; under RLIMIT_FSIZE below its size it fits nowhere, and
    one line gives both reasons. No part of a copy is left anywhere."""
    m = AT_THE_PAUSE_AFTER_AN_ADD
    size = len(m.catalogue)
    rows = [
        # label, environment, limits, the copy's name in home (None: lost)
        ("the disk full at the first write", {"LD_PRELOAD": full_disk_shim,
                                             "TAVRIK_FAIL_WRITES_AFTER": "0"}, [], "tavrik.save"),
        ("the disk full half way", {"LD_PRELOAD": full_disk_shim,
                                   "TAVRIK_FAIL_WRITES_AFTER": str(size // 2)}, [],
         "tavrik.save"),
        ("RLIMIT_FSIZE 0", {}, [(resource.RLIMIT_FSIZE, 0)], None),
        ("RLIMIT_FSIZE one byte short", {}, [(resource.RLIMIT_FSIZE, size - 1)], None),
    ]
    problems = []
    for (label, env, limits, copy), signame in rotating(rows):
        scratch = scratch_folder()
        try:
            work, home = os.path.join(scratch, "work"), os.path.join(scratch, "home")
            os.mkdir(work)
            os.mkdir(home)
            write_file(os.path.join(work, "data.txt"), SMALL)
            env = dict(env, HOME=home)
            child = Child(program, work, env=env, limits=limits)
            try:
                child.send(b"data.txt\n" + m.answers)
                at = child.wait_for(m.shows)
                child.signal(SIGNALS[signame])
                status, out, err = child.finish()
            except BaseException:
                child.kill()
                raise
            if copy is None:
                line = "tavrik: %s: the unsaved changes are lost: data.txt.save: File too large; " \
                       "%s/tavrik.save: File too large" % (signame, home)
                p = check_signal_end(status, out[at:], err, signame, [line])
                p += check_folder(home, [])
            else:
                path = os.path.join(home, copy)
                p = check_signal_end(status, out[at:], err, signame, [rescued_line(signame, path)])
                p += check_file(path, m.catalogue, "~/" + copy)
                p += check_folder(home, [copy])
            p += check_file(os.path.join(work, "data.txt"), SMALL)
            p += check_folder(work, ["data.txt"])
            problems += ["%s, %s: %s" % (label, signame, x) for x in p]
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    return problems


def signal_during_rescue_copy(program, kill_shim, **_):
    """A second signal while the rescue copy is written (save_fault_shim
    sends it at a point of the copy): the copy is finished all the same, one
    line names it, and the run ends by the first signal. The shim's SIGKILL
    at the same point shows that the copy does come there."""
    m = AT_THE_PAUSE_AFTER_AN_ADD
    rows = [("SIGTERM", "HUP", "write:0"), ("SIGHUP", "INT", "write:100"),
            ("SIGINT", "TERM", "before:fsync"), ("SIGTERM", "TERM", "after:fsync")]
    problems = []
    for first, second, point in rows:
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), SMALL)
            env = {"LD_PRELOAD": kill_shim, "TAVRIK_KILL_AT": point,
                   "TAVRIK_KILL_SIGNAL": second}
            status, after, err = signal_run(program, work, m, first, env=env)
            p = check_signal_end(status, after, err, first,
                                 [rescued_line(first, "data.txt.save")])
            p += check_file(os.path.join(work, "data.txt.save"), m.catalogue)
            p += check_folder(work, ["data.txt", "data.txt.save"])
            killed = dict(env)
            del killed["TAVRIK_KILL_SIGNAL"]
            for name in os.listdir(work):
                if name != "data.txt":
                    os.unlink(os.path.join(work, name))
            status, _, err = signal_run(program, work, m, first, env=killed)
            p += ["with SIGKILL at the point: %s" % x
                  for x in check_status(status, -signal.SIGKILL, err)]
            problems += ["%s, then SIG%s at %s: %s" % (first, second, point, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return problems


# --- The end of input, a closed terminal, a closed standard output -----------

def end_of_input_line(path):
    return rescued_line("end of input", path)


def input_ends_with_changes_unsaved(program, input_end_shim, **_):
    """Standard input that ends before the exit command (the answers given,
    then the pipe closed) with an add or a deletion unsaved: the rescue copy
    is written as for a signal, the first free of data.txt.save,
    data.txt.save.1, ..., exactly what command 4 saves, and one line names
    it; the run ends with status 1 and the data file keeps its bytes. So too
    when the read fails (EIO, through input_end_shim) instead of ending.
    With nothing unsaved: status 1, no file, standard error empty."""
    shim = {"LD_PRELOAD": input_end_shim, "TAVRIK_INPUT_END_FAILS": "1"}
    with_add, with_deletion = SMALL + ADDED_VIDEO, RIVER + HEROES
    rows = [
        # label, answers, environment, files there before, the copy's name
        # and contents (None: no copy)
        ("at the menu after an add", ADD_VIDEO_INPUT, None, [], "data.txt.save", with_add),
        ("at the menu after a deletion", DELETE_RED + PAUSE, None, [], "data.txt.save",
         with_deletion),
        ("in the pause after an add", ADD_TO_PAUSE, None, [], "data.txt.save", with_add),
        ("at the save question after an add", ADD_VIDEO_INPUT + b"4\n", None, [],
         "data.txt.save", with_add),
        ("after a save refused (a folder) after an add", ADD_VIDEO_INPUT + b"4\nfolder\n", None,
         [], "data.txt.save", with_add),
        ("data.txt.save taken", ADD_VIDEO_INPUT, None,
         [taken_by_file("data.txt.save", b"mine\n")], "data.txt.save.1", with_add),
        ("a read that fails after an add", ADD_VIDEO_INPUT, shim, [], "data.txt.save", with_add),
        ("nothing changed", b"3\n1\n1\n1\n\n" + PAUSE, None, [], None, None),
        ("nothing changed, a read that fails", b"", shim, [], None, None),
    ]
    problems = check_rescue_matches_command_4(
        program, [AT_THE_PAUSE_AFTER_AN_ADD, AT_THE_PAUSE_AFTER_A_DELETION])
    for label, answers, env, existing, copy, catalogue in rows:
        work = scratch_folder()
        try:
            os.mkdir(os.path.join(work, "folder"))
            write_file(os.path.join(work, "data.txt"), SMALL)
            for setup in existing:
                setup(work)
            before = contents(work)
            status, _, err = run_whole(program, work, b"data.txt\n" + answers, env=env)
            p = check_status(status, 1, err)
            if copy is None:
                p += check_stderr(err, [])
                p += check_contents(work, before, [])
            else:
                earlier = ([Has("tavrik: not saved: folder: Is a directory")]
                           if b"folder" in answers else [])
                p += check_stderr(err, earlier + [end_of_input_line(copy)])
                p += check_file(os.path.join(work, copy), catalogue, copy)
                p += check_contents(work, before, [copy])
            problems += ["%s: %s" % (label, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return problems


def signal_then_end_of_input(program, input_end_shim, **_):
    """A signal caught as standard input ends is never lost to the end of
    input. Through input_end_shim, SIGHUP, SIGTERM and SIGINT come inside the
    very read that then finds the end: with an add unsaved, data.txt.save and
    the signal's line, and the run ends by the signal; with nothing unsaved,
    no file, standard error empty, the run ends by the signal. Then the race
    for real, RACE_RUNS times each way: the test sends the signal and closes
    standard input right after it, and every run ends by the signal with the
    copy and its line; or it closes standard input and sends the signal right
    after, and every run leaves exactly one copy and one line naming it (the
    signal's, or the end of input's when the signal came only during the copy
    or after it), ending by the signal or, when the copy was done before the
    signal came, with status 1."""
    problems = []
    for (answers, unsaved), signame in rotating([(ADD_VIDEO_INPUT, True)] * 3 +
                                                 [(b"", False)] * 3):
        label = "%s inside the read that ends the input, %s" % (
            signame, "after an add" if unsaved else "nothing changed")
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), SMALL)
            env = {"LD_PRELOAD": input_end_shim,
                   "TAVRIK_SIGNAL_AT_INPUT_END": SHIM_SIGNAL[signame]}
            status, _, err = run_whole(program, work, b"data.txt\n" + answers, env=env)
            p = check_status(status, -SIGNALS[signame], err)
            if unsaved:
                p += check_stderr(err, [rescued_line(signame, "data.txt.save")])
                p += check_file(os.path.join(work, "data.txt.save"), SMALL + ADDED_VIDEO)
                p += check_folder(work, ["data.txt", "data.txt.save"])
            else:
                p += check_stderr(err, [])
                p += check_folder(work, ["data.txt"])
            problems += ["%s: %s" % (label, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)

    outcomes = {}
    names = list(SIGNALS)
    for signal_first in (True, False):
        for run in range(RACE_RUNS):
            signame = names[run % len(names)]
            work = scratch_folder()
            child = None
            try:
                write_file(os.path.join(work, "data.txt"), SMALL)
                child = Child(program, work)
                child.send(b"data.txt\n" + ADD_VIDEO_INPUT)
                child.wait_for(MAIN_MENU, 2)
                if signal_first:
                    child.signal(SIGNALS[signame])
                    child.close_input()
                else:
                    child.close_input()
                    child.signal(SIGNALS[signame])
                status, _, err = child.finish()
                if signal_first:
                    p = check_status(status, -SIGNALS[signame], err)
                    p += check_stderr(err, [rescued_line(signame, "data.txt.save")])
                else:
                    lines = stderr_lines(err)
                    if status not in (1, -SIGNALS[signame]):
                        p = ["%s, expected %s or exit status 1; standard error: %r" % (
                            describe_status(status), signame, err[-2000:])]
                    else:
                        p = []
                    whys = [signame, "end of input"] if status != 1 else ["end of input"]
                    if not any(lines == [rescued_line(why, "data.txt.save")] for why in whys):
                        p.append("standard error is %r, expected the one line naming "
                                 "data.txt.save, opened by %s" % (lines, " or ".join(whys)))
                    if p == []:
                        key = "%s, %s" % (describe_status(status), lines[0].split(":")[1].strip())
                        outcomes[key] = outcomes.get(key, 0) + 1
                p += check_file(os.path.join(work, "data.txt.save"), SMALL + ADDED_VIDEO)
                p += check_folder(work, ["data.txt", "data.txt.save"])
                problems += ["run %d, %s then %s: %s" % (
                    run, signame if signal_first else "the input closed",
                    "the input closed" if signal_first else signame, x) for x in p]
            except BaseException:
                if child:
                    child.kill()
                raise
            finally:
                shutil.rmtree(work, ignore_errors=True)
    print("the input closed, then the signal: %d runs: %s" % (
        RACE_RUNS, ", ".join("%s %d" % kv for kv in sorted(outcomes.items())) or "none passed"))
    return problems


RACE_RUNS = 60


class Terminal:
    """A terminal window: a tmux server of the test's own with one pane that
    runs an interactive shell, bash --norc -i, under LC_ALL=C.UTF-8, as a
    user's terminal does. Closing the window (kill-session) hangs up the
    pane's terminal: the shell gets SIGHUP and hands it on to its jobs."""

    COLUMNS, ROWS = 100, 40
    POLL = 0.02  # seconds between looks at the screen

    def __init__(self, scratch, folder):
        self.socket = os.path.join(scratch, "tmux")
        env = {k: v for k, v in os.environ.items()
               if k not in ("TMUX", "TMUX_PANE") and not k.startswith("LC_")
               and k not in ("LANG", "LANGUAGE")}
        # No history file or start-up file of the user's.
        env.update(HOME=scratch, HISTFILE="", LC_ALL="C.UTF-8", TERM="xterm")
        self.env = env
        self.tmux("new-session", "-d", "-s", "t", "-x", str(self.COLUMNS),
                  "-y", str(self.ROWS), "-c", folder,
                  "env", "LC_ALL=C.UTF-8", "HISTFILE=", "bash", "--norc", "--noprofile", "-i")
        self.wait("the shell's prompt", lambda rows, line: line.rstrip().endswith(("$", "#")))

    def tmux(self, *args):
        try:
            done = subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
                                  env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=WAIT)
        except FileNotFoundError:
            raise Problem("tmux is not installed (scripts/setup.sh test installs it)")
        if done.returncode != 0:
            raise Problem("tmux %s: %s" % (args[0], done.stderr.decode("utf-8", "replace")))
        return done.stdout.decode("utf-8", "replace")

    def screen(self):
        """The rows of the screen and the row the cursor is on."""
        rows = self.tmux("capture-pane", "-p", "-t", "t").split("\n")
        y = int(self.tmux("display-message", "-p", "-t", "t", "#{cursor_y}"))
        return rows, rows[y] if y < len(rows) else ""

    def wait(self, what, condition):
        guard = time.monotonic() + WAIT
        while True:
            rows, line = self.screen()
            if condition(rows, line):
                return
            if time.monotonic() > guard:
                raise Problem("waited %d s in vain for %s; the screen:\n%s" % (
                    WAIT, what, "\n".join(r for r in rows if r.strip())))
            time.sleep(self.POLL)

    def answer(self, question, text):
        """Types `text` and Enter once the cursor's row shows `question`."""
        self.wait("the question %r" % question, lambda rows, line: question in line)
        if text:
            self.tmux("send-keys", "-t", "t", "-l", "--", text)
        self.tmux("send-keys", "-t", "t", "Enter")

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def close(self):
        self.tmux("kill-session", "-t", "t")

    def stop(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# Runs the program named after the status file with SIGHUP at its default,
# itself ignoring SIGHUP, and writes the program's status (negative: the
# signal that ended it) to the file once it has ended: the closed terminal's
# shell ends before it could say.
STATUS_RECORDER = r"""
import os, signal, subprocess, sys
signal.signal(signal.SIGHUP, signal.SIG_IGN)
status = subprocess.call(sys.argv[2:],
                         preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_DFL))
with open(sys.argv[1] + ".part", "w") as f:
    f.write(str(status))
os.rename(sys.argv[1] + ".part", sys.argv[1])
"""

PANE_MENU = "Tavrik$"
PANE_BOOK = [("輸入物品的類別:", "BOOK"), ("輸入標題:", "Closing Time"), ("輸入作者", ""),
             ("輸入評級", ""), ("輸入狀態", ""), ("輸入出版社的名字", ""), ("輸入ISBN號", ""),
             ("輸入出版年份", ""), ("輸入書的頁數", "")]
# The same add through a pipe, for command 4's reference save.
PANE_BOOK_INPUT = b"1\nBOOK\nClosing Time\n" + b"\n" * 7 + PAUSE


def pane_add_book(terminal):
    """Command 1 at the menu, the book of PANE_BOOK, the pause's two Enters,
    until the menu is back at the top of a cleared screen."""
    terminal.answer(PANE_MENU, "1")
    for question, text in PANE_BOOK:
        terminal.answer(question, text)
    terminal.keys("Enter", "Enter")
    terminal.wait("the menu after the add",
                  lambda rows, line: rows[0].startswith("*") and line.startswith(PANE_MENU))


def pane_second_add(terminal):
    pane_add_book(terminal)
    terminal.answer(PANE_MENU, "1")
    terminal.answer("輸入物品的類別:", "BOOK")
    terminal.wait("the title question", lambda rows, line: "輸入標題:" in line)


def pane_save_question(terminal):
    pane_add_book(terminal)
    terminal.answer(PANE_MENU, "4")
    terminal.wait("the save question", lambda rows, line: line.startswith(PANE_MENU) and
                  any("请输入你想保存到文件名" in r for r in rows))


def pane_menu(terminal):
    terminal.wait("the menu", lambda rows, line: line.startswith(PANE_MENU))


def terminal_closed(program, **_):
    """The program started from an interactive shell in a terminal window
    (a tmux pane), standard error to a file, and the window closed (tmux
    kill-session) while it waits for an answer: the terminal hangs up, which
    the program may see as the end of input before the shell hands it the
    SIGHUP. Either way the run ends as SIGHUP ends it: with an add unsaved
    (at the menu, in a second add, at the save question), data.txt.save holds
    what command 4 would have saved and the one line names it under SIGHUP;
    with nothing unsaved, no file and nothing on standard error; the run
    ends by SIGHUP. Ctrl-D at the menu of that terminal is the end of input
    and no hang-up: the copy, its line under "end of input", status 1."""
    with_book = saved_by_command_4(program, SMALL, PANE_BOOK_INPUT)
    rows = [
        # label, the way there, how it ends, the copy's contents (None: none)
        ("at the menu after an add", pane_add_book, "closed", with_book),
        ("in a second add, at its title question", pane_second_add, "closed", with_book),
        ("at the save question after an add", pane_save_question, "closed", with_book),
        ("at the menu with nothing changed", pane_menu, "closed", None),
        ("Ctrl-D at the menu after an add", pane_add_book, "ctrl-d", with_book),
    ]
    problems = []
    for label, way, end, copy in rows:
        scratch = scratch_folder()
        terminal = None
        try:
            work = os.path.join(scratch, "work")
            os.mkdir(work)
            write_file(os.path.join(work, "data.txt"), SMALL)
            recorder = os.path.join(scratch, "record_status.py")
            with open(recorder, "w") as f:
                f.write(STATUS_RECORDER)
            status_file, err_file = os.path.join(scratch, "status"), os.path.join(scratch, "err")
            terminal = Terminal(scratch, work)
            terminal.keys("-l", "--", "%s %s %s %s data.txt 2>%s" % tuple(
                shlex.quote(x) for x in (sys.executable, recorder, status_file, program,
                                         err_file)))
            terminal.keys("Enter")
            way(terminal)
            if end == "closed":
                terminal.close()
            else:
                terminal.keys("C-d")
            until(lambda: os.path.exists(status_file), "the program ends")
            with open(status_file) as f:
                status = int(f.read())
            with open(err_file, "rb") as f:
                err = f.read()
            if end == "closed":
                p = check_status(status, -signal.SIGHUP, err)
                line = rescued_line("SIGHUP", "data.txt.save")
            else:
                p = check_status(status, 1, err)
                line = end_of_input_line("data.txt.save")
            if copy is None:
                p += check_stderr(err, [])
                p += check_folder(work, ["data.txt"])
            else:
                p += check_stderr(err, [line])
                p += check_file(os.path.join(work, "data.txt.save"), copy)
                p += check_folder(work, ["data.txt", "data.txt.save"])
            p += check_file(os.path.join(work, "data.txt"), SMALL)
            problems += ["%s: %s" % (label, x) for x in p]
        finally:
            if terminal:
                terminal.stop()
            shutil.rmtree(scratch, ignore_errors=True)
    return problems


def output_reader_gone(program, **_):
    """Standard output a pipe whose reader goes away (as tee does when its
    terminal closes): SIGPIPE is ignored, and the first write that fails for
    it ends the run with status 1 and nothing more on standard output. With
    an add unsaved, data.txt.save holds what command 4 would have saved and
    one line names it under "standard output closed": at the menu (the next
    command's screen is the write that fails), and while a long listing fills
    the pipe (the blocked write fails). With nothing unsaved, no file and
    nothing on standard error. --help into such a pipe says that its text
    could not be written, status 1."""
    data = generate(36000, 5)
    long_listing = b"3\n1\n1\n1\n\n" + b"y\n" * 3000
    rows = [
        # label, data file, answers to the menu, answers after the reader went,
        # the copy (None: none)
        ("at the menu after an add", SMALL, ADD_VIDEO_INPUT, b"1\n", SMALL + ADDED_VIDEO),
        ("at the menu after a deletion", SMALL, DELETE_RED + PAUSE, b"3\n",
         RIVER + HEROES),
        ("at the menu with nothing changed", SMALL, b"", b"1\n", None),
        ("in a long listing after an add", data, ADD_VIDEO_INPUT + long_listing, None,
         data + ADDED_VIDEO),
    ]
    problems = []
    for label, catalogue, answers, later, copy in rows:
        work = scratch_folder()
        screen_read, screen_write = os.pipe()
        proc = None
        try:
            write_file(os.path.join(work, "data.txt"), catalogue)
            proc = subprocess.Popen(
                [program, "data.txt"], cwd=work, env=environment(), stdin=subprocess.PIPE,
                stdout=screen_write, stderr=subprocess.PIPE, preexec_fn=child_setup(()))
            os.close(screen_write)
            screen_write = -1
            proc.stdin.write(answers)
            proc.stdin.flush()
            if later is None:
                capacity = fcntl.fcntl(screen_read, 1032)  # F_GETPIPE_SZ
                until(lambda: proc.poll() is None and
                      unread_bytes(screen_read) > capacity - select.PIPE_BUF and
                      process_state(proc.pid) == "S", "standard output is full")
            else:
                screen = bytearray()
                menus = 2 if answers else 1
                guard = time.monotonic() + WAIT
                while not (screen.endswith(MAIN_MENU) and screen.count(MAIN_MENU) >= menus):
                    ready, _, _ = select.select([screen_read], [], [], WAIT)
                    chunk = os.read(screen_read, 1 << 16) if ready else b""
                    if not chunk or time.monotonic() > guard:
                        raise Problem("%s: the screen never came to the menu; it ends with %r"
                                      % (label, bytes(screen[-300:])))
                    screen += chunk
            os.close(screen_read)
            screen_read = -1
            if later is not None:
                proc.stdin.write(later)
                proc.stdin.flush()
            err = proc.stderr.read()
            status = proc.wait(WAIT)
            proc.stdin.close()
            p = check_status(status, 1, err)
            if copy is None:
                p += check_stderr(err, [])
                p += check_folder(work, ["data.txt"])
            else:
                p += check_stderr(err, [rescued_line("standard output closed", "data.txt.save")])
                p += check_file(os.path.join(work, "data.txt.save"), copy)
                p += check_folder(work, ["data.txt", "data.txt.save"])
            p += check_file(os.path.join(work, "data.txt"), catalogue)
            problems += ["%s: %s" % (label, x) for x in p]
        except BaseException:
            if proc and proc.poll() is None:
                proc.kill()
                proc.wait()
            raise
        finally:
            for fd in (screen_read, screen_write):
                if fd >= 0:
                    os.close(fd)
            shutil.rmtree(work, ignore_errors=True)

    screen_read, screen_write = os.pipe()
    os.close(screen_read)
    try:
        done = subprocess.run([program, "--help"], env=environment(), stdout=screen_write,
                              stderr=subprocess.PIPE, preexec_fn=child_setup(()), timeout=WAIT)
    finally:
        os.close(screen_write)
    problems += ["--help: %s" % x for x in
                 check_status(done.returncode, 1, done.stderr) +
                 check_stderr(done.stderr,
                              ["tavrik: standard output: the text could not be written"])]
    return problems


# --- Signals in the middle of a save ---------------------------------------

LARGE = 50000  # records: the save goes out in batches on several threads


def process_state(pid):
    """The state letter of /proc/PID/stat ("R" running, "S" sleeping, ...)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def signal_while_output_blocked(program, **_):
    """SIGTERM and SIGINT while the program is blocked writing a long listing
    to a standard output that nobody reads: the write is interrupted, the
    rescue copy is written and the run ends by the signal."""
    problems = []
    data = generate(36000, 5)
    # The add, then a listing of every book with 'y' at every --more--:
    # far more screen than a pipe holds.
    answers = b"data.txt\n" + ADD_VIDEO_INPUT + b"3\n1\n1\n1\n\n" + b"y\n" * 3000
    for signame in ("SIGTERM", "SIGINT"):
        work = scratch_folder()
        screen_read, screen_write = os.pipe()
        try:
            write_file(os.path.join(work, "data.txt"), data)
            proc = subprocess.Popen(
                [program], cwd=work, env=environment(), stdin=subprocess.PIPE,
                stdout=screen_write, stderr=subprocess.PIPE, preexec_fn=child_setup(()))
            os.close(screen_write)
            screen_write = -1
            try:
                proc.stdin.write(answers)
                proc.stdin.close()
                capacity = fcntl.fcntl(screen_read, 1032)  # F_GETPIPE_SZ
                # A pipe with no room for another line and a sleeping program
                # (it has all its input): it waits in the write.
                until(lambda: proc.poll() is None and
                      unread_bytes(screen_read) > capacity - select.PIPE_BUF and
                      process_state(proc.pid) == "S", "standard output is full")
                proc.send_signal(SIGNALS[signame])
                err = proc.stderr.read()
                status = proc.wait(WAIT)
            except BaseException:
                proc.kill()
                proc.wait()
                raise
            p = check_status(status, -SIGNALS[signame], err)
            p += check_stderr(err, [rescued_line(signame, "data.txt.save")])
            p += check_file(os.path.join(work, "data.txt.save"), data + ADDED_VIDEO)
            p += check_folder(work, ["data.txt", "data.txt.save"])
            problems += ["%s: %s" % (signame, x) for x in p]
        finally:
            os.close(screen_read)
            if screen_write >= 0:
                os.close(screen_write)
            shutil.rmtree(work, ignore_errors=True)
    return problems


def large_files():
    """data.txt of LARGE records and target.txt, another catalogue."""
    return generate(LARGE, 1), generate(LARGE * 3 // 5, 2)


def signal_during_exit_save(program, kill_shim, **_):
    """A signal at a point of the exit command's save (through save_fault_shim
    with TAVRIK_KILL_SIGNAL): the save finishes, target.txt holds the complete
    new catalogue with its mode, no copy is written, no temporary file is
    left, the screen is that of a run without the signal, standard error
    stays empty, and the run then ends by the signal. With an add unsaved
    and without, with unnamed temporary files and without."""
    data, old = large_files()
    size = len(data) + len(ADDED_VIDEO)
    rows = [
        # point, unnamed temporary files, with the add
        ("write:0", True, True), ("write:1", True, True), ("write:%d" % BUFFER, True, True),
        ("write:%d" % (size // 2 + 7), True, True), ("write:%d" % (size - 1), True, True),
        ("write:%d" % size, True, True), ("before:fchmod", True, True),
        ("after:fsync", True, True), ("before:linkat", True, True), ("after:linkat", True, True),
        ("before:close", True, True), ("before:rename", True, True), ("after:rename", True, True),
        ("after:fsync-dir", True, True),
        ("write:%d" % (size // 2), False, True), ("after:fchmod", False, True),
        ("before:rename", False, True),
        ("write:%d" % (size // 3), True, False), ("before:rename", True, False),
    ]
    problems = []
    clean = {}
    for with_add in (True, False):
        answers = b"data.txt\n" + (ADD_VIDEO_INPUT if with_add else b"") + b"4\ntarget.txt\n"
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), data)
            write_file(os.path.join(work, "target.txt"), old, 0o640)
            status, out, err = run_whole(program, work, answers)
            problems += check_status(status, 0, err)
            clean[with_add] = (answers, out)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    for (point, unnamed, with_add), signame in rotating(rows):
        answers, screen = clean[with_add]
        new = data + (ADDED_VIDEO if with_add else b"")
        env = {"LD_PRELOAD": kill_shim, "TAVRIK_KILL_AT": point,
               "TAVRIK_KILL_SIGNAL": SHIM_SIGNAL[signame]}
        if not unnamed:
            env["TAVRIK_NO_TMPFILE"] = "1"
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), data)
            write_file(os.path.join(work, "target.txt"), old, 0o640)
            status, out, err = run_whole(program, work, answers, env=env)
            p = check_signal_end(status, b"", err, signame, [])
            p += save_faults.compare("standard output", screen, out)
            p += check_file(os.path.join(work, "target.txt"), new, "target.txt (new bytes)")
            mode = save_faults.mode_of(os.path.join(work, "target.txt"))
            if mode != 0o640:
                p.append("target.txt has mode %o, expected 640" % mode)
            p += check_file(os.path.join(work, "data.txt"), data)
            p += check_folder(work, ["data.txt", "target.txt"])
            problems += ["%s at %s%s%s: %s" % (
                signame, point, "" if unnamed else " (no unnamed files)",
                "" if with_add else " (nothing unsaved)", x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return problems


def signal_during_failing_save(program, kill_shim, full_disk_shim, **_):
    """A signal during a save that then fails (full_disk_shim fails one write
    with ENOSPC; save_fault_shim signals at or before it, or at the close
    after it): the copy data.txt.save holds the catalogue with the add,
    standard output gets nothing after the save question (no refusal),
    standard error holds the failure and the copy's line, target.txt keeps
    its old bytes, and the run ends by the signal."""
    data, old = large_files()
    new = data + ADDED_VIDEO
    size = len(new)
    rows = [
        # signal at, disk full after N bytes
        ("write:0", 0), ("write:1000", 2 * BUFFER), ("write:%d" % (size // 2), size // 2),
        ("write:%d" % (size // 2), size - 1), ("before:close", size // 2),
    ]
    answers = b"data.txt\n" + ADD_VIDEO_INPUT + b"4\ntarget.txt\n"
    work = scratch_folder()
    try:
        write_file(os.path.join(work, "data.txt"), data)
        status, screen, err = run_whole(program, work, answers)
        problems = ["without a fault: %s" % p for p in check_status(status, 0, err)]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for (point, full_after), signame in rotating(rows):
        env = {"LD_PRELOAD": "%s %s" % (kill_shim, full_disk_shim), "TAVRIK_KILL_AT": point,
               "TAVRIK_KILL_SIGNAL": SHIM_SIGNAL[signame],
               "TAVRIK_FAIL_WRITES_AFTER": str(full_after)}
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), data)
            write_file(os.path.join(work, "target.txt"), old, 0o640)
            # A second name, which a run that went on would save to.
            status, out, err = run_whole(program, work, answers + b"other.txt\n", env=env)
            p = check_signal_end(status, b"", err, signame, [
                Has("tavrik: not saved: ", "No space left on device"),
                rescued_line(signame, "data.txt.save")])
            p += save_faults.compare("standard output (up to the save question)", screen, out)
            p += check_file(os.path.join(work, "data.txt.save"), new)
            p += check_file(os.path.join(work, "target.txt"), old, "target.txt (old bytes)")
            p += check_file(os.path.join(work, "data.txt"), data)
            p += check_folder(work, ["data.txt", "data.txt.save", "target.txt"])
            problems += ["%s at %s, disk full after %d bytes: %s" % (
                signame, point, full_after, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return problems


# --- The file-size limit ------------------------------------------------------

def file_size_limit(program, **_):
    """Under RLIMIT_FSIZE below the catalogue's size (SIGXFSZ is ignored, so
    the write fails): the save is refused and asked again, standard error
    gives "File too large", the input then ends with status 1, and the folder
    holds the data file as it was and nothing else."""
    data = generate(12000, 5)
    size = len(data)
    rows = [(0, "out.txt"), (1, "out.txt"), (BUFFER, "out.txt"), (BUFFER + 1, "out.txt"),
            (size // 2, "out.txt"), (size - 1, "out.txt"), (size // 2, "data.txt")]
    screen = FILE_QUESTION + MAIN_MENU + SAVE_QUESTION + REFUSAL + SAVE_QUESTION
    problems = []
    for limit, target in rows:
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), data)
            status, out, err = run_whole(program, work, b"data.txt\n4\n%s\n" % target.encode(),
                                         limits=[(resource.RLIMIT_FSIZE, limit)])
            p = check_status(status, 1, err)
            p += save_faults.compare("standard output", screen, out)
            p += check_stderr(err, [Has("tavrik: not saved: ", "File too large")])
            p += check_file(os.path.join(work, "data.txt"), data)
            p += check_folder(work, ["data.txt"])
            problems += ["limit %d bytes, saving to %s: %s" % (limit, target, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return problems


# --- One version per load -----------------------------------------------------

VERSION_RECORDS = 150000  # about 11 MiB each: the load is cut into pieces
VERSION_RUNS = 10


def swap_versions(work, versions, stop, swaps, started):
    """Renames the versions over data.txt in turn until told to stop."""
    path, temp = os.path.join(work, "data.txt"), os.path.join(work, "data.txt.new")
    n = 0
    while not stop.is_set():
        os.link(versions[n % 2], temp)
        os.rename(temp, path)
        n += 1
        with swaps.get_lock():
            swaps.value = n
        if n == 1:
            started.set()


def one_version_per_load(program, **_):
    """While another process renames two complete versions A and B of a
    large data file over its name in a tight loop, each run saves exactly A
    or exactly B: the pieces of one load all read the one file it opened."""
    a, b = generate(VERSION_RECORDS, 21), generate(VERSION_RECORDS, 22)
    problems = []
    for name, data in (("A", a), ("B", b)):
        if len(data) < 8 << 20:
            problems.append("version %s has only %d bytes" % (name, len(data)))
    if len(os.sched_getaffinity(0)) < 2:
        print("note: one processor here, so each load reads the file in order")
    work = scratch_folder()
    try:
        versions = [os.path.join(work, "A"), os.path.join(work, "B")]
        write_file(versions[0], a)
        write_file(versions[1], b)
        # A generated catalogue is in saved form: a run without the renamer
        # saves each version byte for byte.
        for name, path, data in (("A", versions[0], a), ("B", versions[1], b)):
            shutil.copyfile(path, os.path.join(work, "data.txt"))
            status, _, err = run_whole(program, work, b"data.txt\n4\nout.txt\n")
            problems += ["%s alone: %s" % (name, p) for p in check_status(status, 0, err)]
            problems += ["%s alone: %s" % (name, p) for p in
                         check_file(os.path.join(work, "out.txt"), data)]
            os.unlink(os.path.join(work, "out.txt"))
        if problems:
            return problems
        ctx = multiprocessing.get_context("fork")
        stop, started, swaps = ctx.Event(), ctx.Event(), ctx.Value("q", 0)
        renamer = ctx.Process(target=swap_versions, args=(work, versions, stop, swaps, started))
        renamer.start()
        seen = {"A": 0, "B": 0}
        try:
            if not started.wait(WAIT):
                return ["the renamer did not start"]
            for run in range(VERSION_RUNS):
                before = swaps.value
                status, _, err = run_whole(program, work, b"data.txt\n4\nout.txt\n")
                during = swaps.value - before
                out = os.path.join(work, "out.txt")
                got = save_faults.read(out) if os.path.isfile(out) else None
                if status != 0:
                    problems += ["run %d: %s" % (run, p) for p in check_status(status, 0, err)]
                elif got == a:
                    seen["A"] += 1
                elif got == b:
                    seen["B"] += 1
                else:
                    pa = save_faults.compare("out.txt against A", a, got or b"")
                    pb = save_faults.compare("out.txt against B", b, got or b"")
                    problems.append("run %d saved neither version: %s; %s" % (
                        run, pa[0], pb[0]))
                if during == 0:
                    problems.append("run %d: the renamer did not rename during it" % run)
                if os.path.exists(out):
                    os.unlink(out)
        finally:
            stop.set()
            renamer.join(WAIT)
        print("%d runs: %d saved A, %d saved B; %d renames in all" % (
            VERSION_RUNS, seen["A"], seen["B"], swaps.value))
        names = sorted(os.listdir(work))
        if names != ["A", "B", "data.txt"]:
            problems.append("the folder holds %s" % names)
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


# --- Memory -------------------------------------------------------------------

MiB = 1 << 20
SORT_SLACK_KIB = 4 * 1024  # what a long sort answer may add to the peak


def memory_long_sort_answer(program, **_):
    """A sort answer of 200,000 characters over about 18,000 books shows
    exactly the screen of its one-key equivalent (a repeated key orders as
    its first occurrence; blanks may stand between a digit and its sign), and
    its run's peak resident set is at most 4 MiB above that one's."""
    data = generate(36000, 3)
    rows = [
        # the long answer, its one-key equivalent
        (b"7" * 200000 + b">", b"7"),
        (b"7>" * 200000, b"7>"),
        (b"7" * 199999 + b"8>", b"78>"),
        (b"7" + b" " * 200000 + b">", b"7>"),
    ]
    problems = []
    work = scratch_folder()
    try:
        write_file(os.path.join(work, "data.txt"), data)

        def listing(answer):
            """The screen, and the peak resident set at the save question,
            once the listing is over."""
            child = Child(program, work)
            try:
                child.send(b"data.txt\n3\n1\n1\n1\n" + answer + b"\nn\n" + PAUSE + b"4\n")
                child.wait_for(SAVE_QUESTION)
                rss = peak_resident_kib(child.proc.pid)
                child.send(b"out.txt\n")
                child.close_input()
                status, out, err = child.finish()
            except BaseException:
                child.kill()
                raise
            p = check_status(status, 0, err)
            p += check_file(os.path.join(work, "out.txt"), data)
            return p, out, rss

        short = {}
        for long, equivalent in rows:
            if equivalent not in short:
                p, out, rss = listing(equivalent)
                problems += ["%r: %s" % (equivalent, x) for x in p]
                short[equivalent] = (out, rss)
            out0, rss0 = short[equivalent]
            p, out, rss = listing(long)
            label = "the answer %r...%r (%d bytes)" % (long[:4], long[-4:], len(long))
            p += save_faults.compare("the screen against %r" % equivalent, out0, out)
            if rss > rss0 + SORT_SLACK_KIB:
                p.append("peak resident set %d KiB, %d KiB above the answer %r" % (
                    rss, rss - rss0, equivalent))
            print("%s: peak %d KiB, %r: %d KiB" % (label, rss, equivalent, rss0))
            problems += ["%s: %s" % (label, x) for x in p]
        if short[b"7"][0] == short[b"7>"][0]:
            problems.append("the answers 7 and 7> show the same screen: the listing is not sorted")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return problems


def out_of_memory_load(program, work, name, limit, names):
    """A load under RLIMIT_AS `limit`: status 1 (no abort), the file question
    alone on the screen, one line on standard error saying memory ran out,
    and no file written."""
    status, out, err = run_whole(program, work, name + b"\n4\nout.txt\n",
                                 limits=[(resource.RLIMIT_AS, limit)])
    problems = check_status(status, 1, err)
    problems += save_faults.compare("standard output", FILE_QUESTION, out)
    problems += check_stderr(err, [Has("tavrik: ", "out of memory")])
    problems += check_folder(work, names)
    return problems


def memory_load_too_large(program, **_):
    """A data file of 100 MB under RLIMIT_AS 200 MB: the load ends with status
    1 and one line about memory, and nothing is written; without the limit
    the same file loads and saves byte for byte."""
    chunk = generate(20000, 7)
    data = chunk * (100 * 1000 * 1000 // len(chunk) + 1)
    work = scratch_folder()
    try:
        write_file(os.path.join(work, "data.txt"), data)
        problems = out_of_memory_load(program, work, b"data.txt", 200 * 1000 * 1000, ["data.txt"])
        status, _, err = run_whole(program, work, b"data.txt\n4\nout.txt\n")
        problems += ["without the limit: %s" % p for p in check_status(status, 0, err)]
        problems += ["without the limit: %s" % p
                     for p in check_file(os.path.join(work, "out.txt"), data)]
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def memory_endless_data_file(program, **_):
    """A data file whose title line outgrows memory (a book's tag, then 1 GiB
    of NUL bytes, a sparse file) under RLIMIT_AS 512 MiB: status 1 (no
    abort), one line on standard error, no file written."""
    work = scratch_folder()
    try:
        with open(os.path.join(work, "data.txt"), "wb") as f:
            f.write(b"BOOK\n")
            f.truncate(1024 * MiB)
        return out_of_memory_load(program, work, b"data.txt", 512 * MiB, ["data.txt"])
    finally:
        shutil.rmtree(work, ignore_errors=True)


def feed_endless_title(child, total):
    """Writes command 1's kind and then a title line far longer than memory
    allows, until the program stops reading."""
    try:
        child.send(b"1\nBOOK\n")
        block = b"x" * MiB
        for _ in range(total // MiB):
            child.send(block)
        child.send(b"\n")
    except (BrokenPipeError, OSError):
        pass


def memory_runs_out_after_load(program, **_):
    """Memory running out after the load (RLIMIT_AS 320 MiB, then command 1
    with a title line of 4 GiB fed from a thread): with an add unsaved,
    data.txt.save holds the catalogue with it, exactly as command 4 saves it,
    and one line names it; with nothing unsaved, one line says so and no
    file is written. The status is 1 either way."""
    limit = 320 * MiB
    saved = saved_by_command_4(program, SMALL, ADD_VIDEO_INPUT)
    problems = save_faults.compare("command 4 after the add", SMALL + ADDED_VIDEO, saved)
    rows = [
        ("with an add unsaved", ADD_VIDEO_INPUT, 2,
         rescued_line("out of memory", "data.txt.save"), saved),
        ("with nothing unsaved", b"", 1,
         "tavrik: out of memory; there were no unsaved changes", None),
    ]
    for label, answers, menus, line, copy in rows:
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), SMALL)
            child = Child(program, work, limits=[(resource.RLIMIT_AS, limit)])
            try:
                child.send(b"data.txt\n" + answers)
                child.wait_for(MAIN_MENU, menus)
                feeder = threading.Thread(target=feed_endless_title, args=(child, 4 << 30),
                                          daemon=True)
                feeder.start()
                # The feeder ends when the program does (its writes fail);
                # standard input is closed only after that.
                child.proc.wait(WAIT)
                feeder.join(WAIT)
                status, _, err = child.finish()
            except BaseException:
                child.kill()
                raise
            p = check_status(status, 1, err) + check_stderr(err, [line])
            if copy is None:
                p += check_folder(work, ["data.txt"])
            else:
                p += check_file(os.path.join(work, "data.txt.save"), copy)
                p += check_folder(work, ["data.txt", "data.txt.save"])
            p += check_file(os.path.join(work, "data.txt"), SMALL)
            problems += ["%s: %s" % (label, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return problems


def vm_size(pid):
    """The process's address space now (VmSize), in bytes."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise Problem("/proc/%d/status gives no VmSize" % pid)


def memory_runs_out_in_exit_save(program, **_):
    """The exit command's save of 20,000 records (written in batches on
    several threads) after an add, with the address space limited (prlimit,
    at the menu) to what the program holds then plus 16 MiB, or plus
    nothing: too little for a thread of the save to have memory of its own
    (mimalloc takes 32 MiB of address space for a thread's first block). The
    save is made again with the records written in turn, and succeeds: the
    file holds exactly the catalogue, standard error is empty, status 0."""
    data = generate(20000, 4)
    new = data + ADDED_VIDEO
    if len(os.sched_getaffinity(0)) < 2:
        print("note: one processor here, so the save writes in turn from the start")
    problems = []
    for margin in (16 * MiB, 0):
        label = "limited to the program's size%s" % (
            " plus %d MiB" % (margin // MiB) if margin else "")
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), data)
            child = Child(program, work)
            try:
                child.send(b"data.txt\n" + ADD_VIDEO_INPUT)
                at = child.wait_for(MAIN_MENU, 2)
                limit = vm_size(child.proc.pid) + margin
                resource.prlimit(child.proc.pid, resource.RLIMIT_AS,
                                 (limit, resource.RLIM_INFINITY))
                child.send(b"4\nout.txt\n")
                child.close_input()
                status, out, err = child.finish()
            except BaseException:
                child.kill()
                raise
            p = check_status(status, 0, err) + check_stderr(err, [])
            p += save_faults.compare("the screen after the menu", SAVE_QUESTION, out[at:])
            p += check_file(os.path.join(work, "out.txt"), new)
            p += check_folder(work, ["data.txt", "out.txt"])
            problems += ["%s: %s" % (label, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return problems


MEMORY_OUTCOME = [
    "tavrik: out of memory",
    "tavrik: data.txt: out of memory while loading it; nothing was changed",
    "tavrik: not saved: out.txt: out of memory",
]


def memory_small_limits(program, **_):
    """Runs under small address-space limits (RLIMIT_AS of 16, 24, 32, 40
    and 64 MiB), each loading a catalogue of 3, 20,000 or 60,000 records
    (the last loaded in pieces on several threads), adding a video and
    saving to out.txt: every run ends by exiting, never by a signal (no
    abort). Status 0: out.txt holds exactly the catalogue, standard error is
    empty. Status 1: each line of standard error says that memory ran out,
    or names the rescue copy, which then holds exactly the catalogue; no
    other file is written and the data file keeps its bytes."""
    catalogues = [("3 records", SMALL), ("20,000 records", generate(20000, 8)),
                  ("60,000 records", generate(60000, 9))]
    problems = []
    for limit_mib in (16, 24, 32, 40, 64):
        for name, data in catalogues:
            label = "%d MiB, %s" % (limit_mib, name)
            work = scratch_folder()
            try:
                write_file(os.path.join(work, "data.txt"), data)
                status, _, err = run_whole(
                    program, work, b"data.txt\n" + ADD_VIDEO_INPUT + b"4\nout.txt\n",
                    limits=[(resource.RLIMIT_AS, limit_mib * MiB)])
                lines = stderr_lines(err)
                catalogue = data + ADDED_VIDEO
                p = []
                if status == 0:
                    p += check_stderr(err, [])
                    p += check_file(os.path.join(work, "out.txt"), catalogue)
                    p += check_folder(work, ["data.txt", "out.txt"])
                elif status == 1:
                    copies = []
                    for line in lines:
                        named = [line[len(rescued_line(why, "")):]
                                 for why in ("out of memory", "end of input")
                                 if line.startswith(rescued_line(why, ""))]
                        copies += named
                        if not named and line not in MEMORY_OUTCOME:
                            p.append("a line on standard error that is no reason of "
                                     "memory: %r" % line)
                    if not lines:
                        p.append("status 1 with nothing on standard error")
                    for copy in copies:
                        p += check_file(os.path.join(work, copy), catalogue, copy)
                    p += check_folder(work, ["data.txt"] + copies)
                else:
                    p.append("%s; standard error: %r" % (describe_status(status), err[-2000:]))
                p += check_file(os.path.join(work, "data.txt"), data)
                print("%s: %s%s" % (label, describe_status(status),
                                    ": " + lines[-1] if lines else ""))
                problems += ["%s: %s" % (label, x) for x in p]
            finally:
                shutil.rmtree(work, ignore_errors=True)
    return problems


# --- Refused saves --------------------------------------------------------------

THEIRS = record(b"BOOK", b"Their Book", b"Someone Else", b"PG", b"AVAILABLE", b"qvx",
                b"1", b"2000", b"10")


def replace_by_rename(work):
    write_file(os.path.join(work, "theirs.tmp"), THEIRS)
    os.rename(os.path.join(work, "theirs.tmp"), os.path.join(work, "data.txt"))
    return THEIRS


def append_in_place(work):
    with open(os.path.join(work, "data.txt"), "ab") as f:
        f.write(THEIRS)
    return SMALL + THEIRS


def remove(work):
    os.unlink(os.path.join(work, "data.txt"))
    return None


def leave(work):
    return SMALL


def save_over_data_file(program, **_):
    """Saving over the data file after an add: refused once another program
    replaced it (renamed a new version over it) or changed it in place
    (appended to it) since the load, their version kept byte for byte, and
    the next name saves the catalogue (status 0). When nobody touched it, or
    it was removed, the save over its name goes through."""
    catalogue = SMALL + ADDED_VIDEO
    rows = [
        # label, what the other program does, refused
        ("replaced by a rename", replace_by_rename, True),
        ("appended to in place", append_in_place, True),
        ("untouched", leave, False),
        ("removed", remove, False),
    ]
    problems = []
    for label, change, refused in rows:
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), SMALL)
            child = Child(program, work)
            try:
                child.send(b"data.txt\n" + ADD_VIDEO_INPUT)
                at = child.wait_for(MAIN_MENU, 2)
                theirs = change(work)
                child.send(b"4\ndata.txt\nother.txt\n")
                child.close_input()
                status, out, err = child.finish()
            except BaseException:
                child.kill()
                raise
            p = check_status(status, 0, err)
            after = SAVE_QUESTION + (REFUSAL + SAVE_QUESTION if refused else b"")
            p += save_faults.compare("standard output after the add", after, out[at:])
            if refused:
                p += check_stderr(err, [Has("tavrik: not saved: data.txt: ",
                                            "another program replaced or changed")])
                p += check_file(os.path.join(work, "data.txt"), theirs, "data.txt (theirs)")
                p += check_file(os.path.join(work, "other.txt"), catalogue)
                p += check_folder(work, ["data.txt", "other.txt"])
            else:
                p += check_stderr(err, [])
                p += check_file(os.path.join(work, "data.txt"), catalogue, "data.txt (new)")
                p += check_folder(work, ["data.txt"])
            problems += ["%s: %s" % (label, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return problems


def save_over_data_file_replaced_while_saving(program, kill_shim, **_):
    """Another program renames its version over the data file while the save
    over it is being written (save_fault_shim with TAVRIK_REPLACE, at the
    first write, half way, after the sync): the save is refused all the same,
    their version stays byte for byte, no temporary file is left, and the
    next name saves the catalogue (status 0)."""
    data = generate(LARGE, 1)
    new = data + ADDED_VIDEO
    size = len(new)
    rows = [("write:0", True), ("write:%d" % (size // 2), True), ("after:fsync", True),
            ("write:%d" % (size // 2), False), ("after:fsync", False)]
    answers = b"data.txt\n" + ADD_VIDEO_INPUT + b"4\ndata.txt\nother.txt\n"
    problems = []
    work = scratch_folder()
    try:
        write_file(os.path.join(work, "data.txt"), data)
        status, screen, err = run_whole(program, work, answers)
        problems += ["without the replacement: %s" % p for p in
                     check_status(status, 0, err) + check_stderr(err, []) +
                     check_file(os.path.join(work, "data.txt"), new)]
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for point, unnamed in rows:
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), data)
            write_file(os.path.join(work, "theirs.tmp"), THEIRS)
            env = {"LD_PRELOAD": kill_shim, "TAVRIK_KILL_AT": point,
                   "TAVRIK_REPLACE": os.path.join(work, "data.txt"),
                   "TAVRIK_REPLACE_WITH": os.path.join(work, "theirs.tmp")}
            if not unnamed:
                env["TAVRIK_NO_TMPFILE"] = "1"
            status, out, err = run_whole(program, work, answers, env=env)
            p = check_status(status, 0, err)
            p += save_faults.compare("standard output", screen + REFUSAL + SAVE_QUESTION, out)
            p += check_stderr(err, [Has("tavrik: not saved: data.txt: ",
                                        "another program replaced or changed")])
            p += check_file(os.path.join(work, "data.txt"), THEIRS, "data.txt (theirs)")
            p += check_file(os.path.join(work, "other.txt"), new)
            p += check_folder(work, ["data.txt", "other.txt"])
            problems += ["replaced at %s%s: %s" % (
                point, "" if unnamed else " (no unnamed files)", x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return problems


def save_read_only_target(program, **_):
    """A target of mode 0444, for a user whom permissions stop (nobody, when
    the tests run as root): refused with "Permission denied", the file and its
    mode kept, the question asked again, and the next name saves. Both for
    another file and for the data file itself."""
    rows = [("another file", "ro.txt"), ("the data file", "data.txt")]
    problems = []
    for label, target in rows:
        scratch = scratch_folder()
        try:
            local, user = unprivileged(scratch, program)
            permissions_stop(user, scratch)
            work = os.path.join(scratch, "work")
            os.mkdir(work)
            os.chmod(work, 0o777)
            write_file(os.path.join(work, "data.txt"), SMALL)
            kept = SMALL if target == "data.txt" else THEIRS
            write_file(os.path.join(work, target), kept, 0o444)
            status, out, err = run_whole(
                local, work, b"data.txt\n" + ADD_VIDEO_INPUT + b"4\n%s\nout.txt\n" % gbk(target),
                user=user)
            p = check_status(status, 0, err)
            if not out.endswith(SAVE_QUESTION + REFUSAL + SAVE_QUESTION):
                p.append("the screen ends with %r, expected the refusal and the question" % (
                    out[-200:],))
            p += check_stderr(err, [Has("tavrik: not saved: ", target, "Permission denied")])
            p += check_file(os.path.join(work, target), kept, target + " (kept)")
            if save_faults.mode_of(os.path.join(work, target)) != 0o444:
                p.append("%s has mode %o" % (target, save_faults.mode_of(os.path.join(work, target))))
            p += check_file(os.path.join(work, "out.txt"), SMALL + ADDED_VIDEO)
            p += check_folder(work, sorted({"data.txt", target, "out.txt"}))
            problems += ["%s: %s" % (label, x) for x in p]
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    return problems


def save_device_target(program, **_):
    """/dev/null as the target, named or through a link: refused as a device
    (not as a folder), the device left alone, and the next name saves."""
    rows = [("/dev/null", "/dev/null"), ("a link to /dev/null", "null")]
    problems = []
    for label, target in rows:
        work = scratch_folder()
        try:
            write_file(os.path.join(work, "data.txt"), SMALL)
            names = ["data.txt", "out.txt"]
            if target == "null":
                os.symlink("/dev/null", os.path.join(work, "null"))
                names.append("null")
            status, out, err = run_whole(
                program, work, b"data.txt\n" + ADD_VIDEO_INPUT + b"4\n%s\nout.txt\n" % gbk(target))
            p = check_status(status, 0, err)
            if not out.endswith(SAVE_QUESTION + REFUSAL + SAVE_QUESTION):
                p.append("the screen ends with %r, expected the refusal and the question" % (
                    out[-200:],))
            p += check_stderr(err, [Has("tavrik: not saved: ", "device")])
            if "Is a directory" in err.decode("utf-8", "replace"):
                p.append("the device is refused as a folder: %r" % err)
            if not stat.S_ISCHR(os.stat("/dev/null").st_mode):
                p.append("/dev/null is no longer a device")
            if target == "null" and os.readlink(os.path.join(work, "null")) != "/dev/null":
                p.append("the link was changed")
            p += check_file(os.path.join(work, "out.txt"), SMALL + ADDED_VIDEO)
            p += check_folder(work, names)
            problems += ["%s: %s" % (label, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return problems


# --- The cases ----------------------------------------------------------------

class Case:
    def __init__(self, function, timeout, labels=()):
        self.function, self.timeout, self.labels = function, timeout, list(labels)
        self.name = function.__name__
        self.doc = " ".join(function.__doc__.split())


CASES = [
    Case(signal_after_add, 60),
    Case(signal_after_deletion, 60),
    Case(signal_later_with_changes_unsaved, 60),
    Case(signal_with_nothing_changed, 60),
    Case(signal_before_the_load_ends, 60),
    Case(signal_rescue_name_taken, 60),
    Case(signal_rescue_in_home, 60),
    Case(signal_rescue_copy_fails, 60),
    Case(signal_during_rescue_copy, 60),
    Case(signal_while_output_blocked, 60),
    Case(input_ends_with_changes_unsaved, 60),
    Case(signal_then_end_of_input, 120),
    Case(terminal_closed, 120),
    Case(output_reader_gone, 60),
    Case(signal_during_exit_save, 180, ["slow"]),
    Case(signal_during_failing_save, 120, ["slow"]),
    Case(file_size_limit, 60),
    Case(one_version_per_load, 180, ["slow"]),
    Case(memory_long_sort_answer, 120, ["memory"]),
    Case(memory_load_too_large, 180, ["slow", "memory"]),
    Case(memory_endless_data_file, 120, ["memory"]),
    Case(memory_runs_out_after_load, 120, ["memory"]),
    Case(memory_runs_out_in_exit_save, 60, ["memory"]),
    Case(memory_small_limits, 120, ["memory"]),
    Case(save_over_data_file, 60),
    Case(save_over_data_file_replaced_while_saving, 120, ["slow"]),
    Case(save_read_only_target, 60),
    Case(save_device_target, 60),
]
CASES_BY_NAME = {c.name: c for c in CASES}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", help="the tavrik program to run")
    parser.add_argument("--kill-shim", help="save_fault_shim's library")
    parser.add_argument("--full-disk-shim", help="full_disk_shim's library")
    parser.add_argument("--input-end-shim", help="input_end_shim's library")
    parser.add_argument("--case", action="append", choices=sorted(CASES_BY_NAME),
                        help="run only this case (repeatable); default: all")
    parser.add_argument("--list", action="store_true",
                        help="print each case's name, timeout and labels")
    args = parser.parse_args()
    if args.list:
        for c in CASES:
            print("%s %d %s" % (c.name, c.timeout, ",".join(c.labels) or "-"))
        return 0
    if not (args.program and args.kill_shim and args.full_disk_shim and args.input_end_shim):
        parser.error("--program, --kill-shim, --full-disk-shim and --input-end-shim are required")
    paths = dict(program=os.path.abspath(args.program),
                 kill_shim=os.path.abspath(args.kill_shim),
                 full_disk_shim=os.path.abspath(args.full_disk_shim),
                 input_end_shim=os.path.abspath(args.input_end_shim))
    names = args.case or [c.name for c in CASES]
    failed = skipped = 0
    for name in names:
        case = CASES_BY_NAME[name]
        try:
            problems = case.function(paths["program"], kill_shim=paths["kill_shim"],
                                     full_disk_shim=paths["full_disk_shim"],
                                     input_end_shim=paths["input_end_shim"])
        except Skip as why:
            print("SKIP %s: %s" % (name, why))
            skipped += 1
            continue
        except Problem as why:
            problems = [str(why)]
        if problems:
            failed += 1
            print("FAIL %s (%s)" % (name, case.doc))
            for p in problems:
                print("  " + p.replace("\n", "\n  "))
        else:
            print("ok   %s (%s)" % (name, case.doc))
        sys.stdout.flush()
    if failed:
        return 1
    return SKIPPED if skipped and skipped == len(names) else 0


if __name__ == "__main__":
    sys.exit(main())
