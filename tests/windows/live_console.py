#!/usr/bin/env python3
"""Runs the Windows program under wine at a real console and checks the screen.

The program (tavrik.exe) runs under wine64 in a tmux pane of 100 x 40 cells
under LC_ALL=C.UTF-8, in a scratch folder that holds a copy of the sample
catalogue. Wine gives it a console: the program writes the screen with
WriteConsoleW and reads the keyboard with ReadConsoleW, Enter arriving as
CR LF. The keys are typed with `tmux send-keys`, each answer only once its
question is on the screen with the cursor right after it and wine's console
has taken the pane's terminal for its keyboard, and the screen is read back
with `tmux capture-pane`. The pane runs bash, which starts the
program and, once it has ended, writes its exit status to a file: that file
is what the test waits for, since tmux may never learn the status itself.

The run:
  1. the first question (the data file's name) appears; catalogue.txt is
     typed;
  2. the main menu is at the top of the screen, the question gone (the
     screen was cleared), and its frame lines up: every row of the frame is
     as wide as the others, counting East Asian wide and full-width
     characters as two columns, with the right border '*' in one column;
  3. command 1 adds a book whose title, author and publisher are typed in
     Chinese (the console echoes them as typed), two answers left to their
     defaults; the add dialogue starts at the top of a cleared screen. The
     first title typed is A😀B: wine has no GB18030, so the program reads
     the console in GBK, which lacks 😀. It is refused: the row after it
     gives the reason (standard error), the next the invalid-input message,
     and the title is asked for again;
  4. Enter twice: the menu again at the top, aligned, the add dialogue gone;
  5. command 4 saves to catalogue.txt, over the data file; the first name
     typed is 한국.txt, in Korean, which GBK lacks too: refused in the same
     way, and the save question asked again;
  6. the program ends with status 0, and the data file ends with the new
     record, its title in GBK on the line after the record's BOOK line;
     the folder holds nothing else (no file under a name that the bytes of
     한국.txt would have stood for).

Any mismatch, or a deadline passed, ends the test with status 1, the reason
and the screen as it was. Missing tools (tmux, wine) are a failure too:
scripts/setup.sh windows installs them.

  live_console.py --program build-windows/tavrik.exe
                  [--wine /usr/lib/wine/wine64] [--catalogue examples/catalogue.txt]

Wine's first start in a fresh prefix (WINEPREFIX, or ~/.wine) takes some
20 seconds, hence the first question's long deadline.

Ctrl-C, and Ctrl-Z at the start of a line (the end of input at a Windows
console), are tried by live_console_control_keys.py beside this file.
"""

import argparse
import contextlib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unicodedata
import uuid

COLUMNS, ROWS = 100, 40
FIRST_SCREEN_DEADLINE = 120.0  # wine may be setting up its prefix
STEP_DEADLINE = 30.0
EXIT_DEADLINE = 60.0
POLL = 0.1

DATA_FILE = "catalogue.txt"
FIRST_QUESTION = "请輸入數據文件的名字："
PROMPT = "Tavrik$"
SAVE_QUESTION = "请输入你想保存到文件名"
MENU_ITEMS = ["1.新增一個物品；", "2.刪除物品；", "3.顯示滿足搜索條件的物品；", "4.退出。"]
KIND_QUESTION = "輸入物品的類別:"
TAGS = (b"BOOK", b"PAINTING", b"VIDEO")
REFUSAL = "對不起，你當前的輸入不合法，請重新輸入!"
NOT_HELD = "tavrik: the text typed holds a character that GBK has no code for; it is not taken"
# Typed first at the title and the save question: characters that GBK lacks.
TITLE_NOT_HELD = "A😀B"
NAME_NOT_HELD = "한국.txt"

TITLE = "测试书名"
AUTHOR = "测试作者"
PUBLISHER = "测试出版社"
ISBN = "9787000000001"
YEAR = "2024"
PAGES = "321"
# The add dialogue of a book: each question (as much of it as names it) and
# the answer typed; an empty answer takes the default shown.
BOOK_ANSWERS = [
    (KIND_QUESTION, "BOOK"),
    ("輸入標題:", TITLE),
    ("輸入作者", AUTHOR),
    ("輸入評級", ""),
    ("輸入狀態", ""),
    ("輸入出版社的名字", PUBLISHER),
    ("輸入ISBN號", ISBN),
    ("輸入出版年份", YEAR),
    ("輸入書的頁數", PAGES),
]
# The record the data file must end with: the answers, the defaults for the
# two left empty.
EXPECTED_RECORD = ["BOOK", TITLE, AUTHOR, "GENERAL", "AVAILABLE", PUBLISHER, ISBN, YEAR, PAGES]


class Failure(Exception):
    """A mismatch or a deadline passed; screen is what the pane showed then."""

    screen = None


def display_width(text):
    """Columns that text takes at a terminal: wide and full-width characters
    two, combining marks none, everything else one."""
    width = 0
    for ch in text:
        if unicodedata.combining(ch):
            continue
        width += 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1
    return width


class Pane:
    """One tmux server of its own, holding one pane that runs the program."""

    def __init__(self, work, env):
        self.socket = "tavrik-live-%d-%s" % (os.getpid(), uuid.uuid4().hex[:8])
        self.conf = os.path.join(work, "tmux.conf")
        with open(self.conf, "w") as f:
            # The whole window is the pane; a pane whose program has ended
            # stays, so that its exit status can be read.
            f.write("set -g status off\nset -g remain-on-exit on\n")
        self.env = env
        # Where the pane's shell writes the program's exit status.
        self.status_path = os.path.join(work, "status")
        self.started = False
        self.socket_path = None
        self.last_screen = None

    def tmux(self, *args, check=True):
        result = subprocess.run(
            ["tmux", "-u", "-L", self.socket, "-f", self.conf] + list(args),
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if check and result.returncode != 0:
            raise Failure("tmux %s failed: %s" % (args[0], result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8", errors="replace")

    def start(self, folder, shell, pane_env):
        """Starts the pane in folder with pane_env, running the bash command
        line shell; once it is done, bash writes the status of its last
        command to status_path (under another name first, then renamed)."""
        args = ["new-session", "-d", "-s", "live", "-x", str(COLUMNS), "-y", str(ROWS),
                "-c", folder]
        for name, value in pane_env.items():
            args += ["-e", "%s=%s" % (name, value)]
        part = shlex.quote(self.status_path + ".part")
        script = "%s\necho $? >%s && mv %s %s" % (shell, part, part,
                                                  shlex.quote(self.status_path))
        self.tmux(*(args + ["bash", "--norc", "--noprofile", "-c", script]))
        self.started = True
        self.socket_path = self.tmux("display-message", "-p", "#{socket_path}").strip()
        self.tty = self.tmux("display-message", "-p", "-t", "live", "#{pane_tty}").strip()
        size = self.tmux("display-message", "-p", "-t", "live", "#{pane_width}x#{pane_height}")
        if size.strip() != "%dx%d" % (COLUMNS, ROWS):
            raise Failure("the pane is %s, not %dx%d" % (size.strip(), COLUMNS, ROWS))

    def stop(self):
        if self.started:
            self.tmux("kill-server", check=False)
            # The server may leave its socket behind.
            if self.socket_path and os.path.basename(self.socket_path) == self.socket:
                try:
                    os.unlink(self.socket_path)
                except OSError:
                    pass

    def screen(self):
        """The visible rows, ROWS of them, trailing blanks dropped."""
        rows = self.tmux("capture-pane", "-p", "-t", "live").split("\n")
        rows = [row.rstrip(" ") for row in rows[:ROWS]]
        rows += [""] * (ROWS - len(rows))
        self.last_screen = rows
        return rows

    def cursor(self):
        x, y = self.tmux("display-message", "-p", "-t", "live",
                         "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def written_status(self):
        """The status the pane's shell wrote, or None while it has written none."""
        try:
            with open(self.status_path) as f:
                text = f.read()
        except FileNotFoundError:
            return None
        if not text.strip().isdigit():
            raise Failure("the pane's shell wrote the status %r" % text)
        return int(text)

    def closed(self):
        """Whether the pane's terminal is closed: everything that held it (the
        shell, the program, wine's console host) has ended."""
        return self.tmux("display-message", "-p", "-t", "live", "#{pane_dead}").strip() == "1"

    def ended(self):
        """None while the program runs, else its exit status as the pane's
        shell wrote it; -1 when the shell ended without writing one (a
        signal ended it). tmux is not asked for the status: it learns it
        from SIGCHLD alone, which it can miss (a pane's process that ends
        while tmux's utmp helper runs, as the pane's terminal closes, is
        never collected, and its status never known)."""
        status = self.written_status()
        if status is not None:
            return status
        if not self.closed():
            return None
        # The pane is dead once its terminal is closed, which the shell holds
        # until it ends: whatever it wrote is there now.
        status = self.written_status()
        return -1 if status is None else status

    def keyboard_taken(self):
        """Whether wine's console host has taken the pane's terminal for its
        keyboard: neither line mode nor echo left on. It takes it only after
        the program's first words are on the screen; a key typed before then
        goes through the terminal's line mode, which echoes it itself and
        turns Enter's CR into LF, which the console then reads as Ctrl-J, not
        Enter, and the line is never done. False too once the terminal is
        gone."""
        try:
            fd = os.open(self.tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        except OSError:
            return False
        try:
            local_modes = termios.tcgetattr(fd)[3]
        except termios.error:
            return False
        finally:
            os.close(fd)
        return not local_modes & (termios.ICANON | termios.ECHO)

    def type_keys(self, text):
        if text:
            self.tmux("send-keys", "-t", "live", "-l", "--", text)

    def enter(self):
        self.tmux("send-keys", "-t", "live", "Enter")


def wait_for(pane, what, condition, deadline=STEP_DEADLINE, may_end=False):
    """Polls the screen until condition(screen, cursor) holds; fails once the
    deadline has passed or, unless may_end, once the program has ended."""
    end = time.monotonic() + deadline
    while True:
        screen = pane.screen()
        cursor = pane.cursor()
        if condition(screen, cursor):
            return screen, cursor
        status = pane.ended()
        if status is not None and not may_end:
            pane.screen()
            raise Failure("the program ended (status %d) while waiting for %s" % (status, what))
        if time.monotonic() > end:
            raise Failure("after %.0f s still waiting for %s" % (deadline, what))
        time.sleep(POLL)


def at_question(question):
    """The cursor is on a row showing question and stands after all of it."""
    def condition(screen, cursor):
        x, y = cursor
        row = screen[y]
        return question in row and x >= display_width(row)
    return condition


def asked_at(pane, question, row_above):
    """The condition that question is asked: the cursor after it (on the row
    after row_above, when given), and the console reading the keyboard."""
    def asked(screen, cursor):
        if not at_question(question)(screen, cursor):
            return False
        if row_above is not None and not (cursor[1] > 0 and row_above in screen[cursor[1] - 1]):
            return False
        return pane.keyboard_taken()
    return asked


def answer(pane, question, text, deadline=STEP_DEADLINE, row_above=None):
    """Waits for question, types text, checks the console echoes it after the
    question, and presses Enter; returns once the cursor has left the row."""
    _, (_, y) = wait_for(pane, "the question %r, the console reading the keyboard" % question,
                         asked_at(pane, question, row_above), deadline)
    if text:
        pane.type_keys(text)

        def echoed(screen, cursor):
            row = screen[y]
            return (cursor[1] == y and row.endswith(text)
                    and question in row[:len(row) - len(text)] and at_question(text)(screen, cursor))
        wait_for(pane, "the echo of %r after %r" % (text, question), echoed)
    pane.enter()
    wait_for(pane, "the cursor to leave the row of %r" % question,
             lambda screen, cursor: cursor[1] != y, may_end=True)


def refused(pane, question, text, row_above=None):
    """Waits for question, types text, which holds a character that the
    program cannot hold, and presses Enter; returns once the reason, the
    invalid-input message and the question again stand on the rows after
    it, with the cursor after the question. (Wine's console may echo such a
    character as it can: the echo is not checked.)"""
    asked = asked_at(pane, question, row_above)
    _, (_, y) = wait_for(pane, "the question %r, the console reading the keyboard" % question,
                         asked)
    pane.type_keys(text)
    wait_for(pane, "the typing of %r after %r" % (text, question),
             lambda screen, cursor: cursor[1] == y and len(screen[y]) > len(question))
    pane.enter()

    def asked_again(screen, cursor):
        return (cursor[1] == y + (3 if row_above is None else 4) and screen[y + 1] == NOT_HELD
                and screen[y + 2] == REFUSAL and asked(screen, cursor))
    wait_for(pane, "the reason, the refusal and %r again after %r" % (question, text),
             asked_again)
    print("ok: %r at %r was refused with the reason, and the question asked again"
          % (text, question))


def check_menu(screen, when):
    """The main menu stands at the top of the screen in an aligned frame."""
    top = screen[0]
    if not (len(top) >= 2 and set(top) == {"*"}):
        raise Failure("%s: the screen's first row is %r, not the menu frame's top" % (when, top))
    bottom = next((i for i in range(1, len(screen)) if screen[i] and set(screen[i]) == {"*"}),
                  None)
    if bottom is None:
        raise Failure("%s: the menu frame has no bottom row" % when)
    frame = screen[:bottom + 1]
    widths = [display_width(row) for row in frame]
    # The display column of each row's last '*', its right border.
    borders = [display_width(row[:row.rindex("*")]) if "*" in row else -1 for row in frame]
    lefts = [row[:1] for row in frame]
    problems = []
    if len(set(widths)) != 1:
        problems.append("rows of different widths %s" % widths)
    if len(set(borders)) != 1 or borders[0] != widths[0] - 1:
        problems.append("the right border in columns %s" % borders)
    if set(lefts) != {"*"}:
        problems.append("rows not starting with '*': %s" % lefts)
    for item in MENU_ITEMS:
        if not any(item in row for row in frame[1:-1]):
            problems.append("no row holds %r" % item)
    if problems:
        raise Failure("%s: the menu frame does not line up: %s" % (when, "; ".join(problems)))
    rest = [row for row in screen[bottom + 1:] if row]
    if not rest or not rest[0].startswith(PROMPT):
        raise Failure("%s: no %r prompt below the menu (rows %r)" % (when, PROMPT, rest[:2]))
    print("ok: %s: the menu is at the top, %d rows of %d columns, right border in column %d"
          % (when, len(frame), widths[0], borders[0]))


def menu_shown(screen, cursor):
    return any(row.startswith(PROMPT) for row in screen) and MENU_ITEMS[-1] in "".join(screen) \
        and at_question(PROMPT)(screen, cursor)


def check_saved(path, tags_before):
    with open(path, "rb") as f:
        data = f.read()
    if not data.endswith(b"\n"):
        raise Failure("the saved %s does not end with a line feed" % DATA_FILE)
    lines = data.split(b"\n")[:-1]
    if any(line.endswith(b"\r") for line in lines):
        raise Failure("the saved %s has CR LF line ends; the program writes LF" % DATA_FILE)
    tag_rows = [i for i, line in enumerate(lines) if line in TAGS]
    if len(tag_rows) != tags_before + 1:
        raise Failure("the saved %s holds %d records, not %d" % (DATA_FILE, len(tag_rows),
                                                                  tags_before + 1))
    title = TITLE.encode("gbk")
    start = tag_rows[-1]
    if lines[start] != b"BOOK":
        raise Failure("the saved %s's last record starts with %r, not BOOK"
                      % (DATA_FILE, lines[start]))
    if start + 1 >= len(lines) or lines[start + 1] != title:
        got = lines[start + 1] if start + 1 < len(lines) else b"(nothing)"
        raise Failure("line %d of the saved %s is %r, not the title in GBK %r"
                      % (start + 2, DATA_FILE, got, title))
    expected = [field.encode("gbk") for field in EXPECTED_RECORD]
    record = lines[start:start + len(expected)]
    if record != expected:
        raise Failure("the saved %s ends with the record %r, not %r" % (DATA_FILE, record,
                                                                         expected))
    if any(lines[start + len(expected):]):
        raise Failure("the saved %s goes on after the new record: %r"
                      % (DATA_FILE, lines[start + len(expected):]))
    if TITLE.encode("utf-8") in data:
        raise Failure("the saved %s holds the title in UTF-8" % DATA_FILE)
    print("ok: line %d of the saved %s is the title in GBK (%s), in the record %s"
          % (start + 2, DATA_FILE, title.hex(), b" / ".join(record).decode("gbk")))


def find_wine(given):
    if given:
        return given
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def program_and_wine(args):
    """The program that args name, as an absolute path, and the words that
    start a Windows program under the wine64 they name: `setarch -R wine64`.
    A Failure when either is missing.

    The address space is laid out without randomization because wine64,
    without a preloader of its own (Debian's has none), cannot keep the
    kernel from starting the process's heap anywhere in the gigabyte above
    the loader, and so now and then across the page at 0x7ffe0000 where wine
    maps the data it shares with the wine server: that wine process (the
    program, or the console host it starts) then ends at once with status 1,
    saying "failed to map the shared user data" only when WINEDEBUG lets it.
    Unrandomized, the heap starts right after the loader, far below."""
    program = os.path.abspath(args.program)
    if not os.path.isfile(program):
        raise Failure("no program at %s" % program)
    wine = find_wine(args.wine)
    if not wine or not os.access(wine, os.X_OK):
        raise Failure("no wine64 (%s; scripts/setup.sh windows installs it): the test cannot "
                      "run" % (wine or "not in /usr/lib/wine nor on PATH"))
    setarch = shutil.which("setarch")
    if not setarch:
        raise Failure("no setarch (util-linux): the test cannot run")
    return program, [setarch, "-R", wine]


def utf8_pane(work):
    """A tmux server of the test's own in `work` at a UTF-8 locale, and the
    environment for what its pane starts (wine's prefix passed on)."""
    locale = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
    env = {k: v for k, v in os.environ.items() if k not in ("LC_CTYPE", "TMUX")}
    env.update(locale, WINEDEBUG="-all")
    pane_env = dict(locale, WINEDEBUG="-all")
    if "WINEPREFIX" in os.environ:
        pane_env["WINEPREFIX"] = os.environ["WINEPREFIX"]
    return Pane(work, env), pane_env


def ensure_tmux():
    if not shutil.which("tmux"):
        raise Failure("tmux is not installed (scripts/setup.sh windows installs it): "
                      "the test cannot run")


def through_the_pause(pane):
    """The pause's two Enters: the cursor moves on at the first, and at the
    second the menu comes back at the top of a cleared screen, which is
    returned."""
    _, y = pane.cursor()
    pane.enter()
    wait_for(pane, "the cursor to move on at the first Enter of the pause",
             lambda screen, cursor: cursor[1] > y)
    pane.enter()
    screen, _ = wait_for(pane, "the main menu after the pause",
                         lambda screen, cursor: menu_shown(screen, cursor)
                         and screen[0].startswith("*"))
    return screen


def run(args, work):
    program, wine = program_and_wine(args)
    ensure_tmux()

    folder = os.path.join(work, "run")
    os.mkdir(folder)
    data_path = os.path.join(folder, DATA_FILE)
    shutil.copyfile(args.catalogue, data_path)
    with open(data_path, "rb") as f:
        tags_before = sum(1 for line in f.read().split(b"\n") if line.rstrip(b"\r") in TAGS)

    pane, pane_env = utf8_pane(work)
    with screen_kept(pane):
        pane.start(folder, " ".join(shlex.quote(word) for word in wine + [program]), pane_env)

        # 1. The data file's name.
        answer(pane, FIRST_QUESTION, DATA_FILE, deadline=FIRST_SCREEN_DEADLINE)

        # 2. The menu, on a cleared screen.
        screen, _ = wait_for(pane, "the main menu", menu_shown)
        if any(FIRST_QUESTION in row for row in screen):
            raise Failure("after loading: the first question is still on the screen "
                          "(no screen clear)")
        check_menu(screen, "after loading")

        # 3. Command 1: a book, on a cleared screen.
        answer(pane, PROMPT, "1")
        screen, _ = wait_for(pane, "the add dialogue", at_question(KIND_QUESTION))
        if not screen[0].startswith(KIND_QUESTION) or any("*" in row for row in screen):
            raise Failure("command 1: the screen was not cleared before the add dialogue")
        print("ok: command 1: the add dialogue starts at the top of a cleared screen")
        for question, text in BOOK_ANSWERS:
            if text == TITLE:
                refused(pane, question, TITLE_NOT_HELD)
            answer(pane, question, text)
        screen = pane.screen()
        title_rows = [row for row in screen if row.startswith("輸入標題:")]
        if title_rows[1:] != ["輸入標題:" + TITLE]:
            raise Failure("the title's last row shows %r, not the typed title" % title_rows)
        print("ok: every answer was echoed after its question, the title as %r" % title_rows[-1])

        # 4. The pause: two Enters, then the menu again on a cleared screen.
        screen = through_the_pause(pane)
        if any("輸入" in row for row in screen):
            raise Failure("after the add dialogue: its questions are still on the screen "
                          "(no screen clear)")
        check_menu(screen, "after command 1")

        # 5. Command 4: save over the data file.
        answer(pane, PROMPT, "4")
        refused(pane, PROMPT, NAME_NOT_HELD, row_above=SAVE_QUESTION)
        answer(pane, PROMPT, DATA_FILE, row_above=SAVE_QUESTION)

        # 6. The end, and the saved file.
        wait_for(pane, "the program to end", lambda screen, cursor: pane.ended() is not None,
                 deadline=EXIT_DEADLINE, may_end=True)
        status = pane.ended()
        if status != 0:
            raise Failure("the program ended with status %d, not 0" % status)
        print("ok: the program ended with status 0")
        check_saved(data_path, tags_before)
        names = sorted(os.listdir(folder))
        if names != [DATA_FILE]:
            raise Failure("the folder holds %s, not just %s" % (names, DATA_FILE))
        print("ok: the folder holds %s alone" % DATA_FILE)


@contextlib.contextmanager
def screen_kept(pane):
    """Runs the block with `pane`, which is stopped at its end; a Failure
    raised in it takes the screen as it was along."""
    try:
        yield
    except Failure as failure:
        failure.screen = pane.last_screen
        if pane.started:
            try:
                failure.screen = pane.screen()
            except Failure:
                pass
        raise
    finally:
        pane.stop()


def arguments(doc):
    """The command line every test under wine takes: --program, --wine and
    --keep; the test adds its own and parses."""
    parser = argparse.ArgumentParser(description=doc.split("\n")[0])
    parser.add_argument("--program", required=True, help="tavrik.exe")
    parser.add_argument("--wine", help="wine64 (default: /usr/lib/wine/wine64, or on PATH)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    return parser


def with_catalogue(parser):
    """Adds --catalogue, the catalogue copied in as the data file."""
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--catalogue",
                        default=os.path.join(here, "..", "..", "examples", "catalogue.txt"),
                        help="the catalogue copied in as the data file")
    return parser


def run_in_scratch(run, args, prefix, what):
    """Calls run(args, folder) in a new scratch folder, removed afterwards
    unless args.keep; prints PASS, or FAIL with the reason and the screen.
    The exit status: 0 or 1."""
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        run(args, work)
    except Failure as failure:
        print("FAIL: %s: %s" % (what, failure))
        if failure.screen is not None:
            print("The screen held (%dx%d):" % (COLUMNS, ROWS))
            for i, row in enumerate(failure.screen):
                print("%2d|%s" % (i, row))
        return 1
    finally:
        if args.keep:
            print("scratch folder kept: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    print("PASS: %s" % what)
    return 0


def main():
    args = with_catalogue(arguments(__doc__)).parse_args()
    return run_in_scratch(run, args, "tavrik-live-", "the program's console under wine")


if __name__ == "__main__":
    sys.exit(main())
