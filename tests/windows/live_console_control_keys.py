#!/usr/bin/env python3
"""Ctrl-C and Ctrl-Z at the Windows program's console, under wine in tmux.

The program (tavrik.exe) runs as live_console.py runs it: under wine64 in a
tmux pane of 100 x 40 cells, each answer typed only once its question is on
the screen. Here the pane's shell runs

    wine64 tavrik.exe 2>ERRFILE

and then writes the status to a file of its own, so that the test reads back
exactly what the program wrote to standard error and the status its Unix
parent saw. The scratch folder holds the data file,
catalogue.txt: a catalogue of three records, each field written out as the
program writes it (so that the program's own copy of it is the same bytes).
The data file's name is typed at the first question.

One case a run, chosen with --case:

  ctrl-c-first-question
      Ctrl-C at the first question, before anything is loaded: the run ends
      with status 58, nothing on standard error, no file written.
  ctrl-c-after-add
      command 1 adds a book (its title typed in Chinese, every other answer
      left to its default); back at the menu, Ctrl-C. The program writes the
      whole catalogue to catalogue.txt.save: the data file's bytes followed by
      the new record. Standard error holds only the line
      "tavrik: Ctrl-C: the catalogue with its unsaved changes is saved in
      catalogue.txt.save", the data file is as it was, and the status is 58.
  ctrl-c-unchanged
      Ctrl-C at the menu with nothing changed: the run ends with status 58,
      nothing on standard error, no file written.
  ctrl-z-after-add
      the same book added; back at the menu, Ctrl-Z then Enter: the end of
      input. The program writes the same catalogue.txt.save as for Ctrl-C;
      standard error holds only "tavrik: end of input: the catalogue with
      its unsaved changes is saved in catalogue.txt.save", the data file is
      as it was, and the status is 1.

The status: a console program ended by Ctrl-C exits with STATUS_CONTROL_C_EXIT
(0xC000013A); wine hands the Unix parent that code's low byte, 0x3A = 58.

How the keys get there: the pane's terminal has its usual modes, ISIG on, and
wine leaves them so. Ctrl-C is the terminal's interrupt character, so the
terminal sends SIGINT to the foreground processes (bash, the program, wine's
conhost), and wine turns it into the program's CTRL_C_EVENT. bash, waiting
for the program, goes on to write its status because the program ends by
exiting, not by the signal. Ctrl-Z is the terminal's suspend character, which
the terminal turns into SIGTSTP and never hands on: for the Ctrl-Z case the
shell command starts with `stty susp undef`, after which the byte 0x1A
reaches wine's console, and the program reads it as U+001A at the start of a
line.

Standard error is read once the pane's terminal is closed, when wine's
console host, which writes to the same file, has ended too. The host gets
the terminal's SIGINT as well, and when that comes as it is ending, wine
may leave a line of its own after the program's words ("wine client
error:..."): that line is set aside, with a note, and the rest must be
exactly what the program writes.

Any mismatch, or a deadline passed, ends the run with status 1, the reason
and the screen as it was; so does a missing tmux or wine.

  live_console_control_keys.py --program build-windows/tavrik.exe
                               --case ctrl-c-after-add [--wine /usr/lib/wine/wine64]
"""

import contextlib
import os
import re
import shlex
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from live_console import (  # noqa: E402  (beside this file)
    EXIT_DEADLINE, FIRST_QUESTION, FIRST_SCREEN_DEADLINE, KIND_QUESTION, PROMPT,
    Failure, answer, arguments, at_question, check_menu, ensure_tmux, menu_shown, program_and_wine,
    run_in_scratch, screen_kept, through_the_pause, utf8_pane, wait_for)

DATA_FILE = "catalogue.txt"
SAVE_FILE = DATA_FILE + ".save"
STATUS_CONTROL_C_EXIT = 0xC000013A
# What the Unix parent of wine sees of that status.
CTRL_C_STATUS = STATUS_CONTROL_C_EXIT & 0xFF

# The data file: every field as the program writes it back, so that its copy
# of these records is these bytes.
CATALOGUE = [
    ["BOOK", "红楼梦", "曹雪芹", "CLASSIC", "AVAILABLE", "人民文学出版社", "9787020002207",
     "1982", "1606"],
    ["VIDEO", "城市之光", "卓别林", "GENERAL", "CHECKED_OUT", "联美", "1931", "87"],
    ["PAINTING", "富春山居图", "黄公望", "CLASSIC", "AVAILABLE", "China", "639", "33"],
]

TITLE = "测试书名"
# The add dialogue of a book: the question (as much of it as names it) and
# the answer typed; an empty answer takes the default the question shows.
BOOK_ANSWERS = [
    (KIND_QUESTION, "BOOK"),
    ("輸入標題:", TITLE),
    ("輸入作者", ""),
    ("輸入評級", ""),
    ("輸入狀態", ""),
    ("輸入出版社的名字", ""),
    ("輸入ISBN號", ""),
    ("輸入出版年份", ""),
    ("輸入書的頁數", ""),
]
# The record that book is written as: the typed title, and the defaults the
# questions name (tests/dialogues/cases/add_defaults_each_kind.dlg).
ADDED_RECORD = ["BOOK", TITLE, "Ilvar Sentrow", "GENERAL", "AVAILABLE", "qvx", "12345678901",
                "1987", "1208"]

# wine's console host (conhost.exe, started by the program's wine) writes to
# the program's standard error, a Unix descriptor it inherits, and the
# terminal sends its SIGINT too. When that comes as the host is ending, the
# program gone, the thread that wine starts for the signal finds the host's
# connection to the wine server closed and says so, as far as it gets before
# the host's end: "wine client error:ID: sendmsg: ..." at the end of the file.
WINE_CONSOLE_HOST_WORDS = re.compile(rb"(wine client error:[0-9a-f]+: [^\n]*(\n|\Z))+\Z")

CTRL_C_SAVED_LINE = ("tavrik: Ctrl-C: the catalogue with its unsaved changes is saved in %s\n"
                     % SAVE_FILE)
END_OF_INPUT_LINE = ("tavrik: end of input: the catalogue with its unsaved changes is saved in %s\n"
                     % SAVE_FILE)

CASES = ("ctrl-c-first-question", "ctrl-c-after-add", "ctrl-c-unchanged", "ctrl-z-after-add")


def record_bytes(fields):
    """A record as the program writes it: its lines, each ending in LF, then
    an empty line."""
    return b"".join(field.encode("gbk") + b"\n" for field in fields) + b"\n"


def add_book(pane):
    """Command 1 at the menu: the book of BOOK_ANSWERS, then the pause's two
    Enters, until the menu is back at the top of a cleared screen."""
    answer(pane, PROMPT, "1")
    for question, text in BOOK_ANSWERS:
        answer(pane, question, text)
    check_menu(through_the_pause(pane), "after command 1")


def wait_for_end(pane, what):
    """Waits until the program has ended and its terminal is closed, so that
    wine's console host, which writes to the same standard error, has ended
    too."""
    wait_for(pane, what, lambda screen, cursor: pane.ended() is not None and pane.closed(),
             deadline=EXIT_DEADLINE, may_end=True)


def read_status(pane):
    """The program's status as the pane's shell saw it; a Failure when the
    shell wrote none."""
    status = pane.ended()
    if status == -1:
        # bash ends without writing the status when the program was ended by
        # a signal: bash then ends itself by the same signal.
        signal = pane.tmux("display-message", "-p", "-t", "live", "#{pane_dead_signal}").strip()
        raise Failure("the shell wrote no exit status (it ended by the signal %s): the program "
                      "did not end by exiting" % (signal or "that tmux has not yet collected"))
    return status


def check_folder(folder, expected_names):
    names = sorted(os.listdir(folder))
    if names != sorted(expected_names):
        raise Failure("the data file's folder holds %s, not %s" % (names, sorted(expected_names)))
    print("ok: the data file's folder holds %s" % ", ".join(names))


def check_stderr(err_path, expected, after_ctrl_c):
    """Standard error holds expected, in GBK. After Ctrl-C, wine's own words
    at its end (WINE_CONSOLE_HOST_WORDS) are set aside first."""
    with open(err_path, "rb") as f:
        got = f.read()
    words = WINE_CONSOLE_HOST_WORDS.search(got) if after_ctrl_c else None
    if words:
        print("note: wine's console host, ending as the terminal's SIGINT came, left %r on "
              "standard error after the program's words" % words.group(0))
        got = got[:words.start()]
    if got != expected.encode("gbk"):
        raise Failure("standard error holds %r, not %r" % (got, expected.encode("gbk")))
    print("ok: standard error holds %s" % (repr(expected) if expected else "nothing"))


def check_status(status, expected):
    if status != expected:
        raise Failure("the program ended with status %d, not %d" % (status, expected))
    print("ok: the program ended with status %d (0x%X)" % (status, status))


@contextlib.contextmanager
def told_on_failure(pane, err_path):
    """A Failure raised in the block says too what standard error held and
    the status the pane's shell wrote, as far as there are any."""
    try:
        yield
    except Failure as failure:
        try:
            with open(err_path, "rb") as f:
                held = repr(f.read())
        except FileNotFoundError:
            held = "no file"
        try:
            status = pane.written_status()
        except Failure as odd:
            status = str(odd)
        failure.args = ("%s (standard error: %s; the status written: %s)"
                        % (failure, held, "none" if status is None else status),)
        raise


def run(args, work):
    program, wine = program_and_wine(args)
    ensure_tmux()

    folder = os.path.join(work, "run")
    os.mkdir(folder)
    data_path = os.path.join(folder, DATA_FILE)
    catalogue = b"".join(record_bytes(record) for record in CATALOGUE)
    with open(data_path, "wb") as f:
        f.write(catalogue)
    # Outside the data file's folder, whose listing is checked.
    err_path = os.path.join(work, "stderr")

    command = "%s 2>%s" % (" ".join(shlex.quote(word) for word in wine + [program]),
                           shlex.quote(err_path))
    if args.case == "ctrl-z-after-add":
        command = "stty susp undef; " + command

    pane, pane_env = utf8_pane(work)
    with screen_kept(pane), told_on_failure(pane, err_path):
        pane.start(folder, command, pane_env)
        if args.case == "ctrl-c-first-question":
            wait_for(pane, "the question %r" % FIRST_QUESTION, at_question(FIRST_QUESTION),
                     deadline=FIRST_SCREEN_DEADLINE)
        else:
            answer(pane, FIRST_QUESTION, DATA_FILE, deadline=FIRST_SCREEN_DEADLINE)
            screen, _ = wait_for(pane, "the main menu", menu_shown)
            check_menu(screen, "after loading")
        if args.case.endswith("-after-add"):
            add_book(pane)

        if args.case.startswith("ctrl-c-"):
            pane.tmux("send-keys", "-t", "live", "C-c")
            wait_for_end(pane, "the program to end at Ctrl-C")
            check_status(read_status(pane), CTRL_C_STATUS)
        else:
            pane.tmux("send-keys", "-t", "live", "C-z")
            wait_for(pane, "the console's echo of Ctrl-Z after the prompt",
                     lambda screen, cursor: screen[cursor[1]].startswith(PROMPT)
                     and screen[cursor[1]].endswith("^Z"))
            pane.enter()
            wait_for_end(pane, "the program to end at Ctrl-Z and Enter")
            check_status(read_status(pane), 1)

        if args.case.endswith("-after-add"):
            check_stderr(err_path, CTRL_C_SAVED_LINE if args.case == "ctrl-c-after-add"
                         else END_OF_INPUT_LINE, args.case.startswith("ctrl-c-"))
            check_folder(folder, [DATA_FILE, SAVE_FILE])
            with open(os.path.join(folder, SAVE_FILE), "rb") as f:
                saved = f.read()
            expected = catalogue + record_bytes(ADDED_RECORD)
            if saved != expected:
                raise Failure("%s holds %d bytes, not the %d of the data file and the added "
                              "record:\n%r\nexpected:\n%r" % (SAVE_FILE, len(saved),
                                                               len(expected), saved, expected))
            print("ok: %s is the data file's %d records and then the added book, %d bytes"
                  % (SAVE_FILE, len(CATALOGUE), len(saved)))
        else:
            check_stderr(err_path, "", args.case.startswith("ctrl-c-"))
            check_folder(folder, [DATA_FILE])

        with open(data_path, "rb") as f:
            if f.read() != catalogue:
                raise Failure("the data file was changed")
        print("ok: the data file is as it was")


def main():
    parser = arguments(__doc__)
    parser.add_argument("--case", required=True, choices=CASES)
    args = parser.parse_args()

    return run_in_scratch(run, args, "tavrik-keys-",
                          "%s at the program's console under wine" % args.case)


if __name__ == "__main__":
    sys.exit(main())
