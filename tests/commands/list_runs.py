#!/usr/bin/env python3
"""Whole runs of `tavrik list` as tables: the usage errors, the items that
conditions pick, the exit statuses, the encodings of the output, --output,
and a reader of standard output that goes away.

The catalogue is the fixtures' shared commands_catalogue.txt. Each table row
is one run of the program; a failing row is printed with what it got.
--runner runs the program under another command (wine for the Windows build),
whose pipes carry the Linux build's bytes under LC_ALL=C; the rows whose
arguments hold Chinese, or that need a UTF-8 console, are Linux's only.

Exit status: 0 when every row passed, 1 otherwise.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dialogues"))
import run_dialogues  # noqa: E402  (the fixtures' notation and shared data)

RUNNER = []
PROGRAM = ""
FAILURES = []

# Titles of commands_catalogue.txt, in its order.
T1, T2, T3, T4, T5 = "小說, \"第一\"", "xf 指南", "清明上河圖", "a\rb", "孿生 四字節"


def run(args, cwd, env_locale="C", stdin=b""):
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
    env["LC_ALL"] = env_locale
    enc = "utf-8" if env_locale.endswith("UTF-8") else "gbk"
    argv = [a.encode(enc) if isinstance(a, str) else a for a in args]
    return subprocess.run(RUNNER + [PROGRAM, "list"] + argv, cwd=cwd, env=env, input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def contents(path):
    """The bytes of the file at `path`, or None when there is none."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def check(label, ok, detail=""):
    if ok:
        print("ok   %s" % label)
    else:
        FAILURES.append(label)
        print("FAIL %s\n%s" % (label, detail))


def usage_errors(work, usage):
    # (arguments after the data file, the reason standard error gives)
    rows = [
        (["--where=year="], "--where 'year=': the value is empty; give what year must be"),
        (["--where=title~"], "--where 'title~': the text is empty; give what title must hold"),
        (["--where=title"], "--where 'title': expected FIELD=VALUE or FIELD~TEXT"),
        (["--where==x"], "--where '=x': unknown field ''; the fields are kind title author "
                         "rating status publisher isbn year pages country length width "
                         "producer duration"),
        (["--where=Title=x"], "--where 'Title=x': expected FIELD=VALUE or FIELD~TEXT"),
        (["--where=colour=red"], "--where 'colour=red': unknown field 'colour'; the fields are "
                                 "kind title author rating status publisher isbn year pages "
                                 "country length width producer duration"),
        (["--where=year=19x"], "--where 'year=19x': year takes a number or a range A-B of "
                               "numbers, each decimal digits from 0 to 4294967295"),
        (["--where=year=4294967296"], "--where 'year=4294967296': year takes a number or a "
                                      "range A-B of numbers, each decimal digits from 0 to "
                                      "4294967295"),
        (["--where=year=-5"], "--where 'year=-5': year takes a number or a range A-B of "
                              "numbers, each decimal digits from 0 to 4294967295"),
        (["--where=year= 5"], "--where 'year= 5': year takes a number or a range A-B of "
                              "numbers, each decimal digits from 0 to 4294967295"),
        (["--where=year=1990-1980"], "--where 'year=1990-1980': the range '1990-1980' is "
                                     "empty: its first number is the larger"),
        (["--where=status=available"], "--where 'status=available': status is AVAILABLE or "
                                       "CHECKED_OUT"),
        (["--where=year~19"], "--where 'year~19': '~' takes a text field; year is not one "
                              "(use '=')"),
        (["--where=status~AV"], "--where 'status~AV': '~' takes a text field; status is not "
                                "one (use '=')"),
        (["--where=kind=dog"], "--where 'kind=dog': unknown kind 'dog'; the kinds are book, "
                               "video, painting"),
        (["--kind=dog"], "--kind: unknown kind 'dog'; the kinds are book, video, painting"),
        (["--kind="], "--kind: unknown kind ''; the kinds are book, video, painting"),
        (["--kind=painting", "--where=isbn=1"], "the kind painting has no field 'isbn'"),
        (["--where=isbn=1", "--kind=Painting"], "the kind painting has no field 'isbn'"),
        (["--kind=video", "--sort=pages"], "--sort 'pages': the kind video has no field "
                                           "'pages'"),
        (["--sort="], "--sort '': a key names no field"),
        (["--sort=title,"], "--sort 'title,': a key names no field"),
        (["--sort=-"], "--sort '-': a key names no field"),
        (["--sort=+year"], "--sort '+year': unknown field '+year'; the fields are kind title "
                           "author rating status publisher isbn year pages country length "
                           "width producer duration"),
        (["--format=xml"], "--format 'xml': the formats are text, csv and json"),
        (["--encoding=latin1", "--format=csv"], "--encoding 'latin1': the encodings are utf-8 "
                                                "and gbk"),
        (["--encoding=gbk"], "--encoding is for --format=csv alone (text follows the console, "
                             "JSON is UTF-8)"),
        (["--format=json", "--encoding=gbk"], "--encoding is for --format=csv alone (text "
                                              "follows the console, JSON is UTF-8)"),
        (["--output="], "--output names no file"),
        (["--output"], "option '--output' requires an argument"),
        (["--bogus"], "unrecognized option '--bogus'"),
        (["extra"], "extra operand 'extra'"),
    ]
    for args, reason in rows:
        label = "usage error: %s" % " ".join(args)
        p = run(["data.txt"] + args, work)
        want = ("tavrik: list: %s\n" % reason).encode("gbk") + usage
        check(label, p.returncode == 2 and p.stdout == b"" and p.stderr == want,
              "status %d\nstdout %r\nstderr %s" % (p.returncode, p.stdout,
                                                   p.stderr.decode("gbk", "replace")))
    # A usage error is found before the data file is read: a missing file
    # with a bad option is the usage error, status 2 either way.
    p = run(["missing.txt", "--where=year="], work)
    check("usage error before the load", p.returncode == 2 and
          p.stderr.startswith(b"tavrik: list: --where 'year=': the value is empty"), repr(p))
    p = run(["missing.txt"], work)
    check("a data file that cannot be read is status 2",
          p.returncode == 2 and p.stdout == b"" and
          p.stderr.startswith(b"tavrik: list: ") and b"missing.txt" in p.stderr, repr(p))


def titles_of(stdout):
    """The titles of JSON Lines, or None when they are not JSON Lines."""
    try:
        return [json.loads(line)["title"] for line in stdout.decode("utf-8").splitlines()]
    except (ValueError, KeyError, TypeError):
        return None


def selections(work, linux):
    # (conditions, the titles listed in order); each run with --format=json.
    rows = [
        ([], [T1, T2, T3, T4, T5]),
        (["--kind=book"], [T1, T2]),
        (["--kind=VIDEO"], [T4, T5]),
        (["--kind=book", "--kind=video"], []),
        (["--where=kind=Painting"], [T3]),
        (["--where=year=1985"], [T2, T5]),
        (["--where=year=1985-2001"], [T1, T2, T4, T5]),
        (["--where=year=0-4294967295"], [T1, T2, T4, T5]),
        (["--where=year=1986-1989"], []),
        (["--where=pages=300"], [T1]),
        (["--where=length=528"], [T3]),
        (["--where=duration=90-100", "--where=year=1985"], [T5]),
        (["--where=status=CHECKED_OUT"], [T2, T4]),
        (["--where=status=AVAILABLE", "--kind=video"], [T5]),
        (["--where=isbn=0012345"], [T1]),
        (["--where=isbn=12345"], []),
        (["--where=isbn~12345"], [T1]),
        (["--where=isbn='quoted"], [T2]),
        (["--where=publisher==SUM(A1)"], [T1]),
        (["--where=rating=G"], [T5]),
        (["--where=rating~G"], [T1, T3, T4, T5]),
        (["--where=producer~slash"], [T5]),
        (["--where=author~Tab"], [T3]),
        (["--where=title~f"], [T2]),
        (["--where=title~xf ", "--where=author=-Lee"], [T2]),
        # Abbreviated options, and the value in the next argument.
        (["--wh", "title~xf", "--ki", "book"], [T2]),
        (["--where=author=-Le"], []),
    ]
    if linux:
        rows += [
            (["--where=title~說"], [T1]),
            (["--where=title=" + T5], [T5]),
            (["--where=title~生 四"], [T5]),
            # 孿 is 8C 5C: its second byte is no backslash to be found.
            (["--where=title~\\"], []),
            (["--where=producer~\\"], [T5]),
        ]
    for args, want in rows:
        p = run(["data.txt", "--format=json"] + args, work)
        got = titles_of(p.stdout) if p.returncode in (0, 1) else None
        status = 0 if want else 1
        check("selects: %s" % " ".join(args), got == want and p.returncode == status and
              p.stderr == b"", "status %d, titles %r, expected %r\n%s" % (
                  p.returncode, got, want, p.stderr.decode("gbk", "replace")))


def sorts(work):
    rows = [
        (["--sort=year"], [T2, T5, T1, T4, T3]),
        (["--sort=-year"], [T4, T1, T2, T5, T3]),
        (["--sort=-year,title"], [T4, T1, T2, T5, T3]),
        # Texts byte by byte: GBK's lead bytes come after ASCII.
        (["--sort=kind,-title"], [T1, T2, T3, T5, T4]),
        # As the dialogue's: checked-out items first when ascending.
        (["--sort=status"], [T2, T4, T1, T3, T5]),
        (["--sort=-status"], [T1, T3, T5, T2, T4]),
        # Items lacking the key's field come last, in either direction.
        (["--sort=-pages"], [T1, T2, T3, T4, T5]),
        (["--sort=pages"], [T2, T1, T3, T4, T5]),
        (["--sort=width,duration"], [T3, T4, T5, T1, T2]),
        (["--kind=video", "--sort=-duration"], [T5, T4]),
    ]
    for args, want in rows:
        p = run(["data.txt", "--format=json"] + args, work)
        got = titles_of(p.stdout) if p.returncode == 0 else None
        check("sorts: %s" % " ".join(args), got == want and p.stderr == b"",
              "status %d, titles %r, expected %r\n%s" % (
                  p.returncode, got, want, p.stderr.decode("gbk", "replace")))


def outputs(work, linux):
    # No match: status 1, and the CSV is its header alone.
    p = run(["data.txt", "--format=csv", "--where=year=1"], work)
    check("no match: CSV header alone, status 1", p.returncode == 1 and p.stdout ==
          b"\xef\xbb\xbfkind,title,author,rating,status,publisher,isbn,year,pages,country,"
          b"length,width,producer,duration\r\n" and p.stderr == b"", repr(p))
    for fmt in ("text", "json"):
        p = run(["data.txt", "--format=" + fmt, "--where=year=1"], work)
        check("no match: %s empty, status 1" % fmt,
              p.returncode == 1 and p.stdout == b"" and p.stderr == b"", repr(p))
    # The formats' names and --encoding=utf-8 in any letter case.
    a = run(["data.txt", "--format=CSV", "--encoding=UTF-8"], work)
    b = run(["data.txt", "--format=csv"], work)
    check("--format and --encoding in any letter case", a.returncode == 0 and
          a.stdout == b.stdout, repr(a))
    # --output in every format: the same bytes as standard output, nothing on it.
    for fmt in ("text", "csv", "json"):
        out = os.path.join(work, "out." + fmt)
        want = run(["data.txt", "--format=" + fmt], work)
        p = run(["data.txt", "--format=" + fmt, "--output=out." + fmt], work)
        got = contents(out)
        check("--output %s: the bytes of standard output" % fmt, p.returncode == 0 and
              p.stdout == b"" and p.stderr == b"" and got == want.stdout, repr(p))
    # The data file itself is never written over.
    with open(os.path.join(work, "data.txt"), "rb") as f:
        before = f.read()
    p = run(["data.txt", "--format=csv", "--output=./data.txt"], work)
    with open(os.path.join(work, "data.txt"), "rb") as f:
        after = f.read()
    check("--output naming the data file is refused", p.returncode == 1 and before == after and
          p.stderr == b"tavrik: list: ./data.txt: that is the data file; the list is not "
                      b"written over it\n", repr(p))
    # An OUT that cannot be written: the reason, status 1, nothing left.
    p = run(["data.txt", "--output=no-such-folder/out.csv"], work)
    check("--output into a missing folder: the reason, status 1",
          p.returncode == 1 and p.stdout == b"" and
          p.stderr.startswith(b"tavrik: list: no-such-folder/out.csv: "), repr(p))
    if linux:
        # Text follows the console: UTF-8 at a UTF-8 console, to standard
        # output and to OUT alike; CSV and JSON are their own bytes there.
        gbk = run(["data.txt"], work)
        utf8 = run(["data.txt"], work, "C.UTF-8")
        check("text at a UTF-8 console is UTF-8", utf8.returncode == 0 and
              utf8.stdout == gbk.stdout.decode("gbk").encode("utf-8"), repr(utf8))
        p = run(["data.txt", "--output=out.txt"], work, "C.UTF-8")
        got = contents(os.path.join(work, "out.txt"))
        check("text --output at a UTF-8 console is UTF-8", p.returncode == 0 and
              got == utf8.stdout, repr(p))
        for fmt in ("csv", "json"):
            a = run(["data.txt", "--format=" + fmt], work)
            b = run(["data.txt", "--format=" + fmt], work, "C.UTF-8")
            check("%s bytes do not follow the console" % fmt, a.stdout == b.stdout, repr(b))


def closed_reader(work):
    # A catalogue far larger than a pipe holds; the reader takes one line
    # and goes away: no message, no death by a signal, status 1.
    with open(os.path.join(work, "big.txt"), "w") as f:
        for i in range(20000):
            f.write("BOOK\nTitle %d\nA\nG\nAVAILABLE\nP\n%d\n1990\n%d\n\n" % (i, i, i))
    for fmt in ("text", "csv", "json"):
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
        env["LC_ALL"] = "C"
        proc = subprocess.Popen(RUNNER + [PROGRAM, "list", "big.txt", "--format=" + fmt],
                                cwd=work, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        proc.stdout.readline()
        proc.stdout.close()
        err = proc.stderr.read()
        status = proc.wait(timeout=120)
        check("a reader that goes away (%s): quiet, status 1" % fmt,
              status == 1 and err == b"", "status %d, stderr %r" % (status, err))


def main():
    global PROGRAM
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--runner", default="")
    args = parser.parse_args()
    PROGRAM = os.path.abspath(args.program)
    RUNNER[:] = args.runner.split()
    linux = not RUNNER
    work = tempfile.mkdtemp(prefix="tavrik-list-")
    try:
        data = run_dialogues.encode_file(run_dialogues.shared_lines("commands_catalogue.txt"))
        with open(os.path.join(work, "data.txt"), "wb") as f:
            f.write(data)
        help_run = run(["--help"], work)
        usage = help_run.stdout
        check("--help: the usage on standard output, status 0",
              help_run.returncode == 0 and usage.startswith("用法：tavrik list".encode("gbk")) and
              help_run.stderr == b"", repr(help_run))
        usage_errors(work, usage)
        selections(work, linux)
        sorts(work)
        outputs(work, linux)
        closed_reader(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
