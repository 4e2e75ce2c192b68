#!/usr/bin/env python3
"""Runs whole-dialogue fixtures against the tavrik program.

A fixture is a UTF-8 text file of sections, each opened by a header line that
starts with "== ". Lines before the first header are comments.

  == file NAME          the lines that follow are written to NAME (in GBK)
                        before the run
  == file NAME from SHARED
                        NAME is written with the lines of the data file
                        SHARED in tests/dialogues/data, which several
                        fixtures share; the section holds no lines itself
  == dir NAME           a directory NAME is made before the run
  == env NAME=VALUE     an environment variable for the run
  == mode NAME OCTAL    NAME's permission bits are set to OCTAL before the run
  == unprivileged       the run is made by a user without privileges: when
                        the harness runs as root, by nobody (who is given
                        the folder and a copy of the program), so that a
                        file of mode 000 is unreadable even then
  == args               each line that follows is one command-line argument
                        (in the notation of file sections; under the UTF-8
                        run converted as the typed text is)
  == also typed         the run is made a second time without the arguments,
                        the one data file they name being typed at the
                        data-file question instead: the screen must be the
                        question and the typed line followed by the same
                        screen, with the same exit status, standard error
                        and files
  == fail writes after N
                        writes to regular files fail with ENOSPC once N bytes
                        have been written (through the full-disk shim)
  == dialogue           the transcript of the run, up to "[exit N]"
  == expect file NAME   after the run NAME holds exactly the lines that follow
  == expect file NAME from SHARED
                        after the run NAME holds exactly the lines of the
                        data file SHARED in tests/dialogues/data
  == expect no file NAME
  == expect files NAME ...
                        after the run the folder holds exactly these names
                        (quoted as a POSIX shell quotes them, for blanks)
  == expect stderr      standard error holds exactly the lines that follow,
                        in the notation of file sections (GBK, and under the
                        UTF-8 run converted as the screen is); without this
                        section standard error must be empty

The transcript reads like the screen: text is what the program writes, and
«...» is what the user types. Inside it, ⏎ is the Enter key; a line break in
the transcript right after «...⏎» is the terminal's echo of that Enter and
belongs to neither stream. [CLS] stands for the screen clear (ESC [ H ESC [ 2 J),
⇥ for a tab, ␍ for a carriage return and [xHH] for one raw byte, in the
transcript and in file sections alike. "[exit N]" ends the transcript and
gives the expected exit status. A file section holds lines, each ending with a
line feed, up to the next header; a last line ending in [noeol] has none. A
shared data file holds such lines in the same notation, each ending with a
line end in the data file too.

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

[VERSION] stands for the program's version (--version-text), and [MANUAL]
for how its usage names the manual (--manual-text: "man tavrik", or the
Windows zip's "tavrik.html"), wherever text is encoded.

Exit status: 0 when every fixture passed, 1 when one failed, 77 when the only
fixture run cannot be set up here (it prints why).
"""

import argparse
import os
import pwd
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

CLS = b"\x1b[H\x1b[2J"
TOKEN = re.compile(r"\[CLS\]|\[VERSION\]|\[MANUAL\]|\[x([0-9A-Fa-f]{2})\]|⇥|␍|«|»|⏎")
SKIPPED = 77
# The data files that fixtures share (== file NAME from SHARED).
SHARED_DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data")
SHARED_SECTION = re.compile(r"(file|expect file) (.+) from (\S+)")
# What [VERSION] and [MANUAL] stand for (--version-text, --manual-text).
VERSION_TEXT = ""
MANUAL_TEXT = ""


class FixtureError(Exception):
    pass


class Skip(Exception):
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
        elif tok == "[VERSION]":
            out += VERSION_TEXT.encode(encoding)
        elif tok == "[MANUAL]":
            out += MANUAL_TEXT.encode(encoding)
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


def shared_lines(name):
    """The lines of the shared data file `name`, as a file section holds them."""
    path = os.path.join(SHARED_DATA, name)
    if os.path.basename(name) != name or not os.path.isfile(path):
        raise FixtureError("no shared data file %r in %s" % (name, SHARED_DATA))
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines[-1] != "":
        raise FixtureError("the shared data file %s does not end with a line end" % path)
    return lines[:-1]


def parse_fixture(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    fixture = {"files": [], "dirs": [], "env": {}, "expect": [], "fail_after": None,
               "modes": [], "unprivileged": False, "args": None, "also typed": False,
               "stderr": b""}
    header, body = None, []

    def close(header, body):
        if header is None:
            return
        shared = SHARED_SECTION.fullmatch(header)
        if shared:
            if body:
                raise FixtureError("the section %r takes its lines from %s and holds none of "
                                   "its own" % (header, shared.group(3)))
            header = "%s %s" % shared.group(1, 2)
            body = shared_lines(shared.group(3))
        words = header.split()
        # A name is the rest of the header, and may hold blanks.
        if words[0] == "file":
            fixture["files"].append((header[len("file "):], encode_file(body)))
        elif words[0] == "dir":
            fixture["dirs"].append(header[len("dir "):])
        elif words[0] == "mode":
            name, _, bits = header[len("mode "):].rpartition(" ")
            fixture["modes"].append((name, int(bits, 8)))
        elif words == ["unprivileged"]:
            fixture["unprivileged"] = True
        elif words == ["args"]:
            fixture["args"] = [encode_file([line + "[noeol]"]) for line in body]
        elif words == ["also", "typed"]:
            fixture["also typed"] = True
        elif words[0] == "env":
            name, _, value = header[len("env "):].partition("=")
            fixture["env"][name] = value
        elif words[:3] == ["fail", "writes", "after"]:
            fixture["fail_after"] = int(words[3])
        elif words[0] == "dialogue":
            fixture["dialogue"] = parse_transcript("\n".join(body))
        elif words[:2] == ["utf8", "dialogue"]:
            fixture["utf8 dialogue"] = parse_transcript("\n".join(body), "utf-8")
        elif words == ["expect", "stderr"]:
            fixture["stderr"] = encode_file(body)
        elif words[:2] == ["expect", "file"]:
            fixture["expect"].append(("file", header[len("expect file "):], encode_file(body)))
        elif words[:3] == ["expect", "no", "file"]:
            fixture["expect"].append(("absent", header[len("expect no file "):], None))
        elif words[:2] == ["expect", "files"]:
            fixture["expect"].append(("only", None, sorted(shlex.split(header)[2:])))
        else:
            raise FixtureError("unknown section %r" % header)

    for line in lines:
        if line.startswith("== "):
            close(header, body)
            header, body = line[3:].strip(), []
        elif header is not None:
            body.append(line)
    close(header, body)
    if "dialogue" not in fixture:
        raise FixtureError("no dialogue section")
    if fixture["also typed"]:
        operands = typed_operand(fixture["args"] or [])
        if operands is None:
            raise FixtureError("also typed needs args that name one data file")
    return fixture


def typed_operand(args):
    """The one operand of a command line that has only that (and perhaps
    "--" before it), or None."""
    if len(args) == 1 and not args[0].startswith(b"-"):
        return args[0]
    if len(args) == 2 and args[0] == b"--":
        return args[1]
    return None


def typed_variant(fixture):
    """The fixture run without arguments, the data file typed at the question."""
    name = typed_operand(fixture["args"])
    question = "请輸入數據文件的名字：".encode("gbk")
    stdin, stdout, status = fixture["dialogue"]
    typed = dict(fixture, args=None)
    typed["dialogue"] = (name + b"\n" + stdin, question + stdout, status)
    if "utf8 dialogue" in fixture:
        stdin, stdout, status = fixture["utf8 dialogue"]
        typed["utf8 dialogue"] = (gbk_typing_to_utf8(name) + b"\n" + stdin,
                                  question.decode("gbk").encode("utf-8") + stdout, status)
    return typed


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


# The command that runs the program before its path (--runner).
RUNNER = []


def unprivileged_user(scratch, program, work):
    """For a run without privileges: the subprocess arguments and the program
    to run. As root that is nobody, with a copy of the program in `scratch`
    and `work` open to it; otherwise this user, who must then be stopped by a
    file of mode 000."""
    if os.geteuid() != 0:
        return {}, program
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        raise Skip("running as root and there is no user nobody to drop to")
    local = os.path.join(scratch, "tavrik")
    if not os.path.exists(local):
        shutil.copy2(program, local)
    os.chmod(scratch, 0o755)
    os.chmod(local, 0o755)
    os.chmod(work, 0o777)
    return dict(user=nobody.pw_uid, group=nobody.pw_gid, extra_groups=[]), local


def run_once(fixture, program, shim, utf8):
    stdin, stdout, status = fixture["dialogue"]
    screen = "utf-8" if utf8 else "gb18030"
    scratch = tempfile.mkdtemp(prefix="tavrik-dialogue-")
    work = os.path.join(scratch, "work")
    os.mkdir(work)
    try:
        for d in fixture["dirs"]:
            os.makedirs(os.path.join(work, d), exist_ok=True)
        for name, data in fixture["files"]:
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        popen_args = {}
        if fixture["unprivileged"]:
            popen_args, program = unprivileged_user(scratch, program, work)
        for name, bits in fixture["modes"]:
            os.chmod(os.path.join(work, name), bits)
            if fixture["unprivileged"] and not popen_args and not bits & 0o444:
                try:
                    open(os.path.join(work, name), "rb").close()
                    raise Skip("this user reads a file of mode %o (a capability such "
                               "as CAP_DAC_OVERRIDE), so no file is unreadable" % bits)
                except PermissionError:
                    pass
        args = fixture["args"] or []
        expected_err = fixture["stderr"]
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
            args = [gbk_typing_to_utf8(a) for a in args]
            expected_err = gbk_screen_to_utf8(expected_err)
        if fixture["fail_after"] is not None:
            if not shim:
                return ["the fixture fails writes, which needs the full-disk shim (Linux only)"]
            env["LD_PRELOAD"] = shim
            env["TAVRIK_FAIL_WRITES_AFTER"] = str(fixture["fail_after"])
            env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") +
                                   ":verify_asan_link_order=0").lstrip(":")
        try:
            proc = subprocess.run(RUNNER + [program] + args, input=stdin, cwd=work, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  timeout=30, **popen_args)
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
        if proc.stderr != expected_err:
            problems.append("standard error differs\n--- expected:\n%s\n--- got:\n%s" % (
                show(expected_err, screen), show(proc.stderr, screen)))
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
        for name, _ in fixture["modes"]:
            try:
                os.chmod(os.path.join(work, name), 0o700)
            except OSError:
                pass
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    global VERSION_TEXT, MANUAL_TEXT
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--runner", default="",
                        help="a command that runs the program, such as wine64 "
                             "for a Windows build (split at spaces)")
    parser.add_argument("--shim", default="")
    parser.add_argument("--version-text", default="",
                        help="what [VERSION] stands for: the program's version")
    parser.add_argument("--manual-text", default="",
                        help="what [MANUAL] stands for: how the usage names the manual")
    parser.add_argument("--utf8", action="store_true",
                        help="also run each fixture under a UTF-8 locale")
    parser.add_argument("--utf8-only", action="store_true",
                        help="run each fixture under a UTF-8 locale only")
    parser.add_argument("fixtures", nargs="+")
    args = parser.parse_args()
    VERSION_TEXT = args.version_text
    MANUAL_TEXT = args.manual_text
    program = os.path.abspath(args.program)
    RUNNER[:] = args.runner.split()
    shim = os.path.abspath(args.shim) if args.shim else ""
    failed = passed = skipped = 0
    for path in args.fixtures:
        try:
            fixture = parse_fixture(path)
        except (FixtureError, UnicodeEncodeError) as e:
            print("%s: bad fixture: %s" % (path, e))
            failed += 1
            continue
        variants = [("", fixture)]
        if fixture["also typed"]:
            variants.append((", the data file typed", typed_variant(fixture)))
        modes = [True] if args.utf8_only else [False, True] if args.utf8 else [False]
        for utf8 in modes:
            for variant, runnable in variants:
                label = "%s%s%s" % (os.path.basename(path), " (UTF-8)" if utf8 else "",
                                    variant)
                try:
                    problems = run_once(runnable, program, shim, utf8)
                except Skip as e:
                    skipped += 1
                    print("skip %s: %s" % (label, e))
                    continue
                if problems:
                    failed += 1
                    print("FAIL %s" % label)
                    for p in problems:
                        print(p)
                else:
                    passed += 1
                    print("ok   %s" % label)
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    if failed:
        return 1
    return SKIPPED if skipped and not passed else 0


if __name__ == "__main__":
    sys.exit(main())
