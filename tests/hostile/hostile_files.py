#!/usr/bin/env python3
"""Loads hostile data files into the catalogue program and checks what it kept.

Each case writes a data file (or something that cannot be opened as one) into
a scratch folder, runs the program there with the answers "FILE", "4" and
"OUT" on standard input, and checks:

  - the exit status (0 after a load and a save, 1 for a data file that
    cannot be opened);
  - standard output, byte for byte: the data file question, whatever the
    loader writes (the refusal of a blank title or a bad status word), the
    first main menu and the save question; for an unopenable file the
    question alone;
  - standard error, byte for byte: empty after a load (a sanitizer report
    would land there), the one line that says why for an unopenable file;
  - OUT holds exactly the records that the data file describes, in the
    data-file format, and the folder holds nothing else but the data file.

Every case runs twice: under LC_ALL=C, where the screen is GBK, and under
LC_ALL=C.UTF-8, where the same screen arrives converted to UTF-8 and the files
stay as they are. The large files (lines of 50 MB, 100,000 words, a million
lines) are generated at run time; `scale` multiplies their sizes, which the
benchmark in bench/hostile_files.py uses to compare two sizes.

    hostile_files.py --program PATH [--case NAME ...] [--keep DIR]
    hostile_files.py --list

Exit status: 0 when every chosen case passes, 1 when one fails, 77 when the
only chosen case cannot be set up here (it prints why).
"""

import argparse
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77

# --- The program's texts (GBK) -------------------------------------------

CLS = b"\x1b[H\x1b[2J"
FILE_QUESTION = "请輸入數據文件的名字：".encode("gbk")
COMMAND_PROMPT = b"Tavrik$ "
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
]).encode("gbk") + COMMAND_PROMPT
SAVE_QUESTION = "请输入你想保存到文件名\n".encode("gbk") + COMMAND_PROMPT
REFUSAL = "對不起，你當前的輸入不合法，請重新輸入!\n".encode("gbk")
TITLE_QUESTION = "輸入標題:".encode("gbk")
STATUS_QUESTION = "輸入狀態（默認值為“AVAILABLE”）:".encode("gbk")

ANSWERS = b"FILE\n4\nOUT\n"


def gbk(text):
    return text.encode("gbk")


# --- Records as the data file holds them ---------------------------------

AUTHOR = b"Ilvar Sentrow"
RATING = b"GENERAL"


def status_word(available):
    return b"AVAILABLE" if available else b"CHECKED_OUT"


def record(tag, fields):
    return b"".join(f + b"\n" for f in [tag] + fields + [b""])


def book(title, author=AUTHOR, rating=RATING, available=True, publisher=b"qvx",
         isbn=b"12345678901", year=1987, pages=1208):
    return record(b"BOOK", [title, author, rating, status_word(available),
                            publisher, isbn, b"%d" % year, b"%d" % pages])


def painting(title, author=AUTHOR, rating=RATING, available=True,
             country=b"China", length=175, width=38):
    return record(b"PAINTING", [title, author, rating, status_word(available),
                                country, b"%d" % length, b"%d" % width])


def video(title, author=AUTHOR, rating=RATING, available=True, producer=b"Duck",
          year=1987, duration=50):
    return record(b"VIDEO", [title, author, rating, status_word(available),
                             producer, b"%d" % year, b"%d" % duration])


# Fully typed records: each is written in the data file exactly as it is saved,
# so it stands for itself on both sides. They follow the hostile blocks to show
# that loading goes on after them.
RED = book(gbk("紅樓夢"), gbk("曹雪芹"), gbk("經典"), False, gbk("人民文學出版社"),
           b"9787020002207", 1982, 1606)
RIVER = painting(gbk("清明上河圖"), gbk("張擇端"), b"A", True, gbk("中國"), 528, 25)
HEROES = video(gbk("英雄"), gbk("張藝謀"), b"PG-13", False, gbk("新畫面"), 2002, 99)


class Case:
    """One hostile data file and what the program must make of it.

    data:     the bytes of FILE, or None when setup() makes FILE itself
    records:  the records OUT must hold, in order (None: no OUT at all)
    loading:  what the loader writes between the file question and the menu
    status:   the expected exit status
    error:    the expected standard error
    env:      the program's whole environment but LC_ALL (None: the tests')
    lean:     the load must cost no more memory than that of a small file
    """

    def __init__(self, name, doc, data, records, loading=b"", status=0,
                 setup=None, runner=None, error=b"", env=None, lean=False):
        self.name = name
        self.doc = doc
        self.data = data
        self.records = records
        self.loading = loading
        self.status = status
        self.setup = setup
        self.runner = runner
        self.error = error
        self.env = env
        self.lean = lean

    def screen(self):
        if self.status != 0:
            return FILE_QUESTION
        return FILE_QUESTION + self.loading + MAIN_MENU + SAVE_QUESTION

    def saved(self):
        return None if self.records is None else b"".join(self.records)


# --- The cases ------------------------------------------------------------

LINE = 50_000_000      # bytes in one long line
WORDS = 100_000        # stray words
LINES = 1_000_000      # empty lines


def long_word_without_line_end(scale):
    return Case("long_word_without_line_end",
                "a record, then one word of 50 MB (VIDEO again and again) that the "
                "end of the file cuts off; the word is not kept in memory",
                RED + b"VIDEO" * (int(LINE * scale) // 5), [RED], lean=True)


def long_word_with_line_end(scale):
    return Case("long_word_with_line_end",
                "one word of 50 MB (BOOK again and again) and its line end, then a "
                "record; the word is not kept in memory",
                b"BOOK" * (int(LINE * scale) // 4) + b"\n" + RIVER, [RIVER], lean=True)


def long_word_of_nul_bytes(scale):
    return Case("long_word_of_nul_bytes",
                "a record, one word of 50 MB of NUL bytes where a tag belongs, then a "
                "record; the word is not kept in memory",
                RIVER + b"\0" * int(LINE * scale) + b"\n" + HEROES, [RIVER, HEROES],
                lean=True)


def long_text_fields(scale):
    n = int(LINE * scale) // 2
    title = gbk("長") * n
    data = (b"BOOK\n" + title + b"\n" + b" " * (2 * n) + b"\n" + b"R\nCHECKED_OUT\n"
            + b"P\nI\n2001\n300\n\n" + HEROES)
    return Case("long_text_fields",
                "a title of 50 MB of Chinese text and an author line of 50 MB of "
                "blanks (the default author)",
                data, [book(title, AUTHOR, b"R", False, b"P", b"I", 2001, 300), HEROES])


def long_number_lines(scale):
    n = int(LINE * scale)
    data = (b"VIDEO\nZeros\n\n\n\n\n" + b"0" * n + b"2001\n" + b"125" + b"z" * n
            + b"\n" + RED)
    return Case("long_number_lines",
                "a year line of 50 MB of zeros before 2001, a duration line of 125 "
                "and 50 MB of letters",
                data, [video(b"Zeros", year=2001, duration=125), RED])


def long_title_without_line_end(scale):
    title = gbk("無") * (int(LINE * scale) // 2)
    return Case("long_title_without_line_end",
                "a record, then a video whose 50 MB title the end of the file cuts "
                "off: every later field takes its default",
                RIVER + b"VIDEO\n" + title, [RIVER, video(title)])


def long_tag_line(scale):
    junk = b"BOOK VIDEO\tPAINTING " * (int(LINE * scale) // 20)
    data = (b"PAINTING " + junk + b"\n" + b"Still Life\n\n\n\nFrance\n80\n60\n\n"
            + HEROES)
    return Case("long_tag_line",
                "a tag followed on its line by 50 MB of tags, which are ignored",
                data, [painting(b"Still Life", country=b"France", length=80, width=60),
                       HEROES])


def long_blank_lines(scale):
    n = int(LINE * scale)
    return Case("long_blank_lines",
                "50 MB of blanks and its line end, a record, 50 MB of blanks and "
                "tabs without a line end",
                b" " * n + b"\n" + RED + b" \t" * (n // 2), [RED])


def nul_bytes_in_kind_words(scale):
    data = (b"BOOK\0\nLost\n\n"
            b"\0BOOK\n"
            b"BO\0OK\n"
            b"\0\n"
            b"PAINTING\0 VIDEO\0\n"
            b"VIDEO \0\0\0\n"
            b"Tape\n\n\n\n\n\n\n\n" + RIVER)
    return Case("nul_bytes_in_kind_words",
                "tags with a NUL byte inside, before or after them are stray words; "
                "NUL bytes after a tag and a blank are ignored",
                data, [video(b"Tape"), RIVER])


def nul_bytes_in_fields(scale):
    data = (b"BOOK\n"
            b"A\0B\n"          # title
            b"\0\n"            # author: a NUL is not a blank
            b"\0 \0\n"         # rating
            b"AVAILABLE\0\n"   # refused: not a status word
            b"CHECKED_OUT\n"   # taken in its place
            b"pub\0lisher\n"
            b"\0\0\0\n"        # ISBN
            b"19\0 84\n"       # year: the number ends at the NUL
            b"\0 77\n"         # pages: no leading number
            b"\n"
            b"PAINTING\n\0\n\n\n\n\n\0 12\n12\0\n\n" + HEROES)
    return Case("nul_bytes_in_fields",
                "NUL bytes in every field; a status word with a NUL is refused "
                "and the next line is taken",
                data,
                [book(b"A\0B", b"\0", b"\0 \0", False, b"pub\0lisher", b"\0\0\0", 19, 0),
                 painting(b"\0", length=0, width=12), HEROES],
                loading=REFUSAL + STATUS_QUESTION)


def invalid_gbk_in_fields(scale):
    data = (b"PAINTING\n"
            b"\x81\n"                 # a lone lead byte before the line end
            b"\x80\n"
            b"\xff\n"
            b"AVAILABLE\n"
            b"\xb3\xa4\xfe\n"         # a character and a lone lead byte
            b"\x81" b"175\n"          # no leading number
            b"38\xff\n"
            b"\n"
            b"BOOK\n"
            b"\x80\xff\x81 \xa1\n"
            b"\xfe\xfe\xfe\n"
            b"\nCHECKED_OUT\n\n\n\n\n\n"
            + RED +
            b"BOOK\n\x81")            # a lead byte at the end of the file
    return Case("invalid_gbk_in_fields",
                "bytes that are no GBK text in titles, texts and numbers, and a "
                "title that is one lead byte at the end of the file",
                data,
                [painting(b"\x81", b"\x80", b"\xff", True, b"\xb3\xa4\xfe", 0, 38),
                 book(b"\x80\xff\x81 \xa1", b"\xfe\xfe\xfe", available=False),
                 RED, book(b"\x81")])


def invalid_gbk_kind_words(scale):
    data = (b"\x80\n\xff\xff\n\x81\n"
            b"BOOK\x81\n"             # a tag with a lead byte after it
            b"\x81BOOK\n"             # 0x81 0x42 is one GBK character
            + gbk("\u3000") + b"BOOK\n"  # a full-width blank is no blank
            + HEROES +
            b"\xa1\n\x80VIDEO \xfe\n"
            + RIVER +
            b"\x81")                  # a lead byte at the end of the file
    return Case("invalid_gbk_kind_words",
                "words of bytes that are no GBK text where tags belong, and a lead "
                "byte at the end of the file",
                data, [HEROES, RIVER])


def data_file_is_directory(scale):
    def setup(work):
        os.mkdir(os.path.join(work, "FILE"))
    return Case("data_file_is_directory", "the data file is a folder",
                None, None, status=1, setup=setup,
                error=b"tavrik: FILE: Is a directory\n")


def data_file_links_to_directory(scale):
    def setup(work):
        os.mkdir(os.path.join(work, "folder"))
        os.symlink("folder", os.path.join(work, "FILE"))
    return Case("data_file_links_to_directory",
                "the data file is a symbolic link to a folder",
                None, None, status=1, setup=setup,
                error=b"tavrik: FILE: Is a directory\n")


def data_file_is_a_device(scale):
    def setup(work):
        os.symlink("/dev/urandom", os.path.join(work, "FILE"))
    return Case("data_file_is_a_device",
                "the data file is a link to /dev/urandom, which never ends: refused "
                "as a device, in the words the save uses",
                None, None, status=1, setup=setup,
                error=b"tavrik: FILE: a device, not a file; it cannot hold a catalogue\n")


def data_file_is_a_fifo(scale):
    def setup(work):
        os.mkfifo(os.path.join(work, "FILE"))
    return Case("data_file_is_a_fifo",
                "the data file is a FIFO that nobody writes: refused at once as no "
                "regular file, without waiting for a writer",
                None, None, status=1, setup=setup,
                error=b"tavrik: FILE: not a regular file; it cannot hold a catalogue\n")


def data_file_says_size_zero(scale):
    def setup(work):
        os.symlink("/proc/self/environ", os.path.join(work, "FILE"))
    # /proc/self/environ is the environment of whoever reads it, and its size
    # is 0: the records in the variable below load only when the file is
    # read to its end. The NUL bytes around them are stray words.
    return Case("data_file_says_size_zero",
                "the data file is /proc/self/environ, whose size says 0, with two "
                "records in a variable: they load",
                None, [RED, RIVER], setup=setup, env={b"TAVRIK_RECORDS": b"\n" + RED + RIVER})


def data_file_unreadable(scale):
    return Case("data_file_unreadable",
                "the data file has no read permission for the user who runs the "
                "program (the same file loads once it is readable)",
                RED, None, status=1, runner=run_unreadable,
                error=b"tavrik: FILE: Permission denied\n")


STRAY_WORDS = [b"book", b"Book", b"BOOKS", b"BOOK:", b"XBOOK", b"painting",
               b"PAINTIN", b"VIDEOS", b"video", gbk("書"), b"AVAILABLE", b"1987",
               b"-", b"\x7f"]


def strays(count, start=0):
    return [STRAY_WORDS[i % len(STRAY_WORDS)] + b"%d" % i if i % 3 == 0
            else STRAY_WORDS[i % len(STRAY_WORDS)]
            for i in range(start, start + count)]


def stray_words_one_per_line(scale):
    total = int(WORDS * scale)
    quarter = total // 4
    records = [RED, RIVER, HEROES, book(b"Last")]
    data = b""
    for i, rec in enumerate(records):
        data += b"".join(w + b"\n" for w in strays(quarter, i * quarter)) + rec
    return Case("stray_words_one_per_line",
                "100,000 words that are not tags, one per line, a record after "
                "each 25,000",
                data, records)


def stray_words_on_one_line(scale):
    words = strays(int(WORDS * scale))
    line = b"".join(w + (b"\t" if i % 7 == 0 else b" ") for i, w in enumerate(words))
    data = line + b"BOOK\nOne Line\n\n\n\n\n\n\n\n\n" + RIVER
    return Case("stray_words_on_one_line",
                "100,000 words that are not tags on one line, ending with a tag whose "
                "record follows on the next lines",
                data, [book(b"One Line"), RIVER])


def million_empty_lines(scale):
    n = int(LINES * scale)
    data = (b"\n" * n + b"BOOK\nSparse\n" + b"\n" * n + RED + b"\r\n" * n + HEROES
            + b"\n" * n)
    return Case("million_empty_lines",
                "a million empty lines before a record, inside one (its fields take "
                "their defaults), after it, and a million CR LF lines",
                data, [book(b"Sparse"), RED, HEROES])


def million_empty_lines_for_title(scale):
    n = int(LINES * scale)
    data = b"BOOK\n" + b"\n" * n + b"Found\nAn Author\n\n\n\n\n\n\n\n" + RIVER
    return Case("million_empty_lines_for_title",
                "a million empty lines where a title belongs: each is refused on the "
                "screen and the next line is taken",
                data, [book(b"Found", b"An Author"), RIVER],
                loading=(REFUSAL + TITLE_QUESTION) * n)


def million_empty_lines_after_last_tag(scale):
    n = int(LINES * scale)
    return Case("million_empty_lines_after_last_tag",
                "a record, then a tag followed by nothing but a million empty lines: "
                "each is refused and the titleless record is not kept",
                HEROES + b"VIDEO\n" + b"\n" * n, [HEROES],
                loading=(REFUSAL + TITLE_QUESTION) * n)


CASES = [long_word_without_line_end, long_word_with_line_end, long_word_of_nul_bytes,
         long_text_fields,
         long_number_lines, long_title_without_line_end, long_tag_line,
         long_blank_lines, nul_bytes_in_kind_words, nul_bytes_in_fields,
         invalid_gbk_in_fields, invalid_gbk_kind_words, data_file_is_directory,
         data_file_links_to_directory, data_file_is_a_device, data_file_is_a_fifo,
         data_file_says_size_zero, data_file_unreadable,
         stray_words_one_per_line, stray_words_on_one_line, million_empty_lines,
         million_empty_lines_for_title, million_empty_lines_after_last_tag]
CASES_BY_NAME = {f.__name__: f for f in CASES}



def loading_cases():
    """The cases whose data file, made from bytes, loads (the benchmark times
    these)."""
    return [f for f in CASES if f(0).status == 0 and f(0).data is not None]


# --- Running --------------------------------------------------------------

class Skip(Exception):
    pass


class Problem(Exception):
    """The case cannot be run as it should be."""


def environment(utf8, whole=None):
    """The tests' environment with LC_ALL set, or `whole` with it alone."""
    if whole is not None:
        env = dict(whole)
    else:
        env = {k.encode(): v.encode() for k, v in os.environ.items()
               if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
    env[b"LC_ALL"] = b"C.UTF-8" if utf8 else b"C"
    return env


def write_data(work, case):
    if case.setup is not None:
        case.setup(work)
    if case.data is not None:
        with open(os.path.join(work, "FILE"), "wb") as f:
            f.write(case.data)


# The command that runs the program before its path (--runner): wine64 for the
# Windows build, which is run at one console encoding only, since its pipes
# carry its bytes unchanged whatever the locale.
RUNNER = []


def encodings():
    return (False,) if RUNNER else (False, True)


# GNU time (Debian's package time), which gives the peak resident set of the
# program alone: a child of this interpreter would start at the
# interpreter's size, large files and all, and keep that figure across exec.
GNU_TIME = "/usr/bin/time"


def run(program, work, utf8, env=None, measure=False, **popen_args):
    """One whole run in `work`; returns (status, stdout, stderr, peak resident
    set in KiB, or None unless `measure`)."""
    scratch = os.path.join(work, "..")
    command = RUNNER + [program]
    peak_path = os.path.join(scratch, "peak")
    if measure:
        if not os.access(GNU_TIME, os.X_OK):
            raise Problem("%s is missing (scripts/setup.sh test installs it)" % GNU_TIME)
        command = [GNU_TIME, "-q", "-f", "%M", "-o", peak_path] + command
    with open(os.path.join(scratch, "stdout"), "w+b") as out, \
         open(os.path.join(scratch, "stderr"), "w+b") as err:
        proc = subprocess.run(command, input=ANSWERS, cwd=work, stdout=out, stderr=err,
                              env=environment(utf8, env), **popen_args)
        out.seek(0)
        err.seek(0)
        peak = None
        if measure:
            with open(peak_path) as f:
                peak = int(f.read().split()[-1])
        return proc.returncode, out.read(), err.read(), peak


def first_difference(want, got):
    """The first offset at which two byte strings differ (they do differ)."""
    lo, hi = 0, min(len(want), len(got))
    while hi - lo > 4096:
        mid = (lo + hi) // 2
        if want[lo:mid] == got[lo:mid]:
            lo = mid
        else:
            hi = mid
    while lo < hi and want[lo] == got[lo]:
        lo += 1
    return lo


def describe(what, want, got):
    n = first_difference(want, got)
    return ("%s: %d bytes, expected %d; first difference at byte %d\n"
            "  expected there: %r\n  got there:      %r" % (
                what, len(got), len(want), n, want[max(0, n - 40):n + 80],
                got[max(0, n - 40):n + 80]))


def check_run(case, work, result, utf8, expected_names):
    status, stdout, stderr, _ = result
    problems = []
    if status != case.status:
        problems.append("exit status %d, expected %d" % (status, case.status))
    if stderr != case.error:
        problems.append("standard error is not %r:\n%s" % (
            case.error, stderr[:4000].decode("utf-8", "replace")))
    screen = case.screen()
    if utf8:
        screen = screen.decode("gbk").encode("utf-8")
    if stdout != screen:
        problems.append(describe("standard output", screen, stdout))
    saved = case.saved()
    out_path = os.path.join(work, "OUT")
    if saved is None:
        if os.path.lexists(out_path):
            problems.append("OUT was written")
    elif not os.path.isfile(out_path):
        problems.append("OUT is missing")
    else:
        with open(out_path, "rb") as f:
            got = f.read()
        if got != saved:
            problems.append(describe("OUT", saved, got))
    names = sorted(os.listdir(work))
    if names != sorted(expected_names):
        problems.append("the folder holds %s, expected %s" % (names, sorted(expected_names)))
    return problems


# How much more memory than a small file's a lean load may take: far less
# than the 50 MB that its long word would cost if it were kept.
LEAN_SLACK_KIB = 16 * 1024


def small_load_peak(program, scratch, utf8):
    """The peak resident set of a run on a data file of one record."""
    work = os.path.join(scratch, "small-" + ("utf8" if utf8 else "gbk"))
    os.mkdir(work)
    with open(os.path.join(work, "FILE"), "wb") as f:
        f.write(RED)
    return run(program, work, utf8, measure=True)[3]


def run_plain(case, program, scratch):
    problems = []
    for utf8 in encodings():
        work = os.path.join(scratch, "utf8" if utf8 else "gbk")
        os.mkdir(work)
        write_data(work, case)
        before = sorted(os.listdir(work))
        result = run(program, work, utf8, case.env, measure=case.lean)
        expected = before + (["OUT"] if case.records is not None else [])
        label = "[LC_ALL=%s] " % ("C.UTF-8" if utf8 else "C")
        problems += [label + p for p in check_run(case, work, result, utf8, expected)]
        if case.lean:
            small = small_load_peak(program, scratch, utf8)
            if result[3] > small + LEAN_SLACK_KIB:
                problems.append(label + "peak resident set %d KiB, %d KiB more than for a "
                                "file of one record" % (result[3], result[3] - small))
    return problems


def run_unreadable(case, program, scratch):
    """Runs as an unprivileged user: as root that is nobody (root reads every
    file); otherwise the current user, if a file of mode 000 stops it."""
    popen_args = {}
    if os.geteuid() == 0:
        try:
            nobody = pwd.getpwnam("nobody")
        except KeyError:
            raise Skip("running as root and there is no user nobody to drop to")
        popen_args = dict(user=nobody.pw_uid, group=nobody.pw_gid, extra_groups=[])
        # nobody needs a way to the program and a folder to save in.
        os.chmod(scratch, 0o755)
        local = os.path.join(scratch, "tavrik")
        shutil.copy2(program, local)
        os.chmod(local, 0o755)
        program = local
    problems = []
    for utf8 in (False, True):
        work = os.path.join(scratch, "utf8" if utf8 else "gbk")
        os.mkdir(work)
        os.chmod(work, 0o777)
        write_data(work, case)
        path = os.path.join(work, "FILE")

        # The same file, readable: it loads, so the refusal below is the
        # missing permission's doing.
        os.chmod(path, 0o644)
        readable = Case(case.name, case.doc, case.data, [case.data])
        result = run(program, work, utf8, **popen_args)
        problems += ["[readable, LC_ALL=%s] %s" % ("C.UTF-8" if utf8 else "C", p)
                     for p in check_run(readable, work, result, utf8, ["FILE", "OUT"])]
        os.unlink(os.path.join(work, "OUT"))

        os.chmod(path, 0)
        if not popen_args:
            try:
                open(path, "rb").close()
                raise Skip("this user reads a file of mode 000 (a capability "
                           "such as CAP_DAC_OVERRIDE), so no file is unreadable")
            except PermissionError:
                pass
        result = run(program, work, utf8, **popen_args)
        problems += ["[LC_ALL=%s] %s" % ("C.UTF-8" if utf8 else "C", p)
                     for p in check_run(case, work, result, utf8, ["FILE"])]
    return problems


def run_case(case, program, keep=None):
    scratch = tempfile.mkdtemp(prefix="tavrik-hostile-", dir=keep)
    try:
        return (case.runner or run_plain)(case, program, scratch)
    finally:
        if keep is None:
            shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", help="the tavrik program to run")
    parser.add_argument("--runner", default="",
                        help="a command that runs the program, such as wine64 "
                             "for a Windows build (split at spaces)")
    parser.add_argument("--case", action="append", choices=sorted(CASES_BY_NAME),
                        help="run only this case (repeatable); default: all")
    parser.add_argument("--list", action="store_true", help="print the case names")
    parser.add_argument("--keep", help="leave the scratch folders in this folder")
    args = parser.parse_args()
    if args.list:
        for f in CASES:
            print(f.__name__)
        return 0
    if not args.program:
        parser.error("--program is required")
    program = os.path.abspath(args.program)
    RUNNER[:] = args.runner.split()
    names = args.case or [f.__name__ for f in CASES]
    failed = skipped = 0
    for name in names:
        case = CASES_BY_NAME[name](1)
        try:
            problems = run_case(case, program, args.keep)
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
    if failed:
        return 1
    return SKIPPED if skipped and skipped == len(names) else 0


if __name__ == "__main__":
    sys.exit(main())
