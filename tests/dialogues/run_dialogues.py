#!/usr/bin/env python3
"""Runs whole-dialogue fixtures against the tavrik program.

A fixture is a UTF-8 text file of sections, each opened by a header line that
starts with "== ". Lines before the first header are comments.

  == file NAME          the lines that follow are written to NAME (in GBK)
                        before the run
  == dir NAME           a directory NAME is made before the run
  == read-only NAME     the file NAME (from a file section) is made read-only
                        (mode 0444; on Windows under wine, the read-only
                        attribute)
  == env NAME=VALUE     an environment variable for the run
  == fail writes after N
                        writes to regular files fail with ENOSPC once N bytes
                        have been written (through the full-disk shim)
  == dialogue           the transcript of the run, up to "[exit N]"
  == expect file NAME   after the run NAME holds exactly the lines that follow
  == expect no file NAME
  == expect files NAME ...
                        after the run the folder holds exactly these names

The transcript reads like the screen: text is what the program writes, and
«...» is what the user types. Inside it, ⏎ is the Enter key; a line break in
the transcript right after «...⏎» is the terminal's echo of that Enter and
belongs to neither stream. [CLS] stands for the screen clear (ESC [ H ESC [ 2 J),
⇥ for a tab, ␍ for a carriage return and [xHH] for one raw byte, in the
transcript and in file sections alike. "[exit N]" ends the transcript and
gives the expected exit status. A file section holds lines, each ending with a
line feed, up to the next header; a last line ending in [noeol] has none.

--runner runs the program under another command: a Windows build under wine,
whose redirected streams carry the same bytes as the Linux build's under
LC_ALL=C (a fixture that needs the full-disk shim fails there, since the shim
is for Linux only).

Under --utf8 every fixture is run once more under LC_ALL=C.UTF-8, and under
--utf8-only only so. That run types the same text in UTF-8 and expects the
screen in UTF-8; the files sections stay as they are (GBK in and out):

  == utf8 dialogue      the transcript of the UTF-8 run, in the notation of
                        the dialogue section, its text standing for UTF-8
                        bytes ([xHH] is still one raw byte)

Without it the UTF-8 run's transcript is derived from the dialogue section:
the typed bytes are decoded as GB18030 and sent in UTF-8, each byte that
decodes to no character sent unchanged; the screen is the GBK screen decoded
as GB18030 and written in UTF-8, each byte at which no character can be
decoded turned into one U+FFFD and decoding going on at the next byte. That
is what the program does at a UTF-8 console, except at the few codes where
Python's GB18030 table and the C library's differ (private-use and rare
characters, such as the two-byte A6D9 and FE51): a fixture that uses them
gives its own utf8 dialogue.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

CLS = b"\x1b[H\x1b[2J"
TOKEN = re.compile(r"\[CLS\]|\[x([0-9A-Fa-f]{2})\]|⇥|␍|«|»|⏎")


class FixtureError(Exception):
    pass


def encode_text(text, in_input=False, encoding="gbk"):
    """Turns marked-up fixture text into the GBK (or UTF-8) bytes it stands for."""
    out = bytearray()
    pos = 0
    for m in TOKEN.finditer(text):
        out += text[pos:m.start()].encode(encoding)
        tok = m.group(0)
        if tok == "[CLS]":
            out += CLS
        elif m.group(1):
            out.append(int(m.group(1), 16))
        elif tok == "⇥":
            out += b"\t"
        elif tok == "␍":
            out += b"\r"
        elif tok == "⏎" and in_input:
            out += b"\n"
        else:
            raise FixtureError("unexpected %r" % tok)
        pos = m.end()
    out += text[pos:].encode(encoding)
    return bytes(out)


def parse_transcript(text, encoding="gbk"):
    """Splits a transcript into (stdin bytes, stdout bytes, exit status)."""
    m = re.search(r"\[exit (\d+)\]", text)
    if not m:
        raise FixtureError("the dialogue has no [exit N]")
    if text[m.end():].strip():
        raise FixtureError("text after [exit N]")
    body = text[:m.start()]
    stdin, stdout = bytearray(), bytearray()
    pos = 0
    while pos < len(body):
        start = body.find("«", pos)
        if start < 0:
            stdout += encode_text(body[pos:], encoding=encoding)
            break
        stdout += encode_text(body[pos:start], encoding=encoding)
        end = body.find("»", start)
        if end < 0:
            raise FixtureError("« without »")
        typed = body[start + 1:end]
        stdin += encode_text(typed, in_input=True, encoding=encoding)
        pos = end + 1
        if typed.endswith("⏎") and body.startswith("\n", pos):
            pos += 1
    return bytes(stdin), bytes(stdout), int(m.group(1))


def encode_file(lines):
    data = bytearray()
    for i, line in enumerate(lines):
        if i == len(lines) - 1 and line.endswith("[noeol]"):
            data += encode_text(line[:-len("[noeol]")])
        else:
            data += encode_text(line) + b"\n"
    return bytes(data)


def parse_fixture(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    fixture = {"files": [], "dirs": [], "read_only": [], "env": {}, "expect": [],
               "fail_after": None}
    header, body = None, []

    def close():
        if header is None:
            return
        words = header.split()
        if words[0] == "file":
            fixture["files"].append((words[1], encode_file(body)))
        elif words[0] == "dir":
            fixture["dirs"].append(words[1])
        elif words[0] == "read-only":
            fixture["read_only"].append(words[1])
        elif words[0] == "env":
            name, _, value = header[len("env "):].partition("=")
            fixture["env"][name] = value
        elif words[:3] == ["fail", "writes", "after"]:
            fixture["fail_after"] = int(words[3])
        elif words[0] == "dialogue":
            fixture["dialogue"] = parse_transcript("\n".join(body))
        elif words[:2] == ["utf8", "dialogue"]:
            fixture["utf8 dialogue"] = parse_transcript("\n".join(body), "utf-8")
        elif words[:2] == ["expect", "file"]:
            fixture["expect"].append(("file", words[2], encode_file(body)))
        elif words[:3] == ["expect", "no", "file"]:
            fixture["expect"].append(("absent", words[3], None))
        elif words[:2] == ["expect", "files"]:
            fixture["expect"].append(("only", None, sorted(words[2:])))
        else:
            raise FixtureError("unknown section %r" % header)

    for line in lines:
        if line.startswith("== "):
            close()
            header, body = line[3:].strip(), []
        elif header is not None:
            body.append(line)
    close()
    if "dialogue" not in fixture:
        raise FixtureError("no dialogue section")
    return fixture


def show(data, encoding="gb18030"):
    """Renders program bytes in the fixtures' own notation, for a diff."""
    text = data.replace(CLS, b"[CLS]").decode(encoding, errors="replace")
    return text.replace("\t", "⇥").replace("\r", "␍")


def first_difference(want, got):
    n = 0
    while n < min(len(want), len(got)) and want[n] == got[n]:
        n += 1
    return n


def gb18030_characters(data):
    """Yields (bytes, character or None) along data: a character wherever one
    can be decoded, else the one byte at which none can."""
    pos = 0
    while pos < len(data):
        for size in (1, 2, 4):
            try:
                char = data[pos:pos + size].decode("gb18030")
            except UnicodeDecodeError:
                continue
            yield data[pos:pos + size], char
            pos += size
            break
        else:
            yield data[pos:pos + 1], None
            pos += 1


def gbk_screen_to_utf8(data):
    return b"".join(c.encode("utf-8") if c is not None else "\ufffd".encode("utf-8")
                    for _, c in gb18030_characters(data))


def gbk_typing_to_utf8(data):
    return b"".join(c.encode("utf-8") if c is not None else raw
                    for raw, c in gb18030_characters(data))


def run_once(fixture, command, shim, utf8):
    stdin, stdout, status = fixture["dialogue"]
    screen = "utf-8" if utf8 else "gb18030"
    work = tempfile.mkdtemp(prefix="tavrik-dialogue-")
    try:
        for d in fixture["dirs"]:
            os.makedirs(os.path.join(work, d), exist_ok=True)
        for name, data in fixture["files"]:
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        for name in fixture["read_only"]:
            os.chmod(os.path.join(work, name), 0o444)
        env = {k: v for k, v in os.environ.items()
               if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
        env["LC_ALL"] = "C"
        env.update(fixture["env"])
        if utf8:
            env["LC_ALL"] = "C.UTF-8"
            if "utf8 dialogue" in fixture:
                stdin, stdout, status = fixture["utf8 dialogue"]
            else:
                stdin = gbk_typing_to_utf8(stdin)
                stdout = gbk_screen_to_utf8(stdout)
        if fixture["fail_after"] is not None:
            if not shim:
                return ["the fixture fails writes, which needs the full-disk shim (Linux only)"]
            env["LD_PRELOAD"] = shim
            env["TAVRIK_FAIL_WRITES_AFTER"] = str(fixture["fail_after"])
            env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") +
                                   ":verify_asan_link_order=0").lstrip(":")
        try:
            proc = subprocess.run(command, input=stdin, cwd=work, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=30)
        except subprocess.TimeoutExpired:
            return ["the program did not end within 30 seconds"]
        problems = []
        if proc.stdout != stdout:
            n = first_difference(stdout, proc.stdout)
            problems.append(
                "standard output differs at byte %d\n--- expected from there:\n%s\n"
                "--- got from there:\n%s\n--- stderr:\n%s" % (
                    n, show(stdout[max(0, n - 80):n + 400], screen),
                    show(proc.stdout[max(0, n - 80):n + 400], screen),
                    proc.stderr.decode("utf-8", "replace")))
        if proc.returncode != status:
            problems.append("exit status %d, expected %d\n%s" % (
                proc.returncode, status, proc.stderr.decode("utf-8", "replace")))
        for kind, name, data in fixture["expect"]:
            if kind == "only":
                names = sorted(os.listdir(work))
                if names != data:
                    problems.append("folder holds %s, expected %s" % (names, data))
                continue
            path = os.path.join(work, name)
            if kind == "absent":
                if os.path.lexists(path):
                    problems.append("%s exists" % name)
            elif not os.path.isfile(path):
                problems.append("%s is missing" % name)
            else:
                with open(path, "rb") as f:
                    got = f.read()
                if got != data:
                    n = first_difference(data, got)
                    problems.append("%s differs at byte %d\n--- expected:\n%s\n--- got:\n%s" % (
                        name, n, show(data[max(0, n - 80):n + 300]),
                        show(got[max(0, n - 80):n + 300])))
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--runner", default="",
                        help="a command that runs the program, such as wine64 "
                             "for a Windows build (split at spaces)")
    parser.add_argument("--shim", default="")
    parser.add_argument("--utf8", action="store_true",
                        help="also run each fixture under a UTF-8 locale")
    parser.add_argument("--utf8-only", action="store_true",
                        help="run each fixture under a UTF-8 locale only")
    parser.add_argument("fixtures", nargs="+")
    args = parser.parse_args()
    command = args.runner.split() + [os.path.abspath(args.program)]
    shim = os.path.abspath(args.shim) if args.shim else ""
    failed = passed = 0
    for path in args.fixtures:
        try:
            fixture = parse_fixture(path)
        except (FixtureError, UnicodeEncodeError) as e:
            print("%s: bad fixture: %s" % (path, e))
            failed += 1
            continue
        modes = [True] if args.utf8_only else [False, True] if args.utf8 else [False]
        for utf8 in modes:
            label = "%s%s" % (os.path.basename(path), " (UTF-8)" if utf8 else "")
            problems = run_once(fixture, command, shim, utf8)
            if problems:
                failed += 1
                print("FAIL %s" % label)
                for p in problems:
                    print(p)
            else:
                passed += 1
                print("ok   %s" % label)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
