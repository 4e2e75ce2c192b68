#!/usr/bin/env python3
"""Checks how packaging/man_page.cmake makes each platform's manual page.

  check_man_page.py --cmake cmake

First on a page of its own: the lines of each platform's blocks are in that
platform's page alone, the lines that mark them in neither, @VERSION@ and
@DOCDIR@ are filled in, and a block inside a block, a block without its end,
an end without a block and a block for another platform stop the build with
the line that is wrong. Then on packaging/tavrik.1: the Linux page says
nothing that only Windows users meet, and the Windows page (which the zip
holds as tavrik.html; check_windows_zip.sh looks at that) nothing that only
Linux users meet. Exit status 0 when every check passed, 1 otherwise.
"""

import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "man_page.cmake")

PAGE = """.\\" @VERSION@
both
.\\" {linux
linux one
linux two
.\\" }
.\\" {windows
windows one
.\\" }
@DOCDIR@/catalogue.txt
last, with no line end"""
EXPECTED = {
    "linux": ".\\\" 1.2.3\nboth\nlinux one\nlinux two\n/usr/doc/catalogue.txt\nlast, with no line end",
    "windows": ".\\\" 1.2.3\nboth\nwindows one\n./catalogue.txt\nlast, with no line end",
}
DOCDIR = {"linux": "/usr/doc", "windows": "."}
BROKEN = [
    ("a block inside the linux block", ".\\\" {linux\n.\\\" {windows\nx\n.\\\" }\n.\\\" }\n", ":2:"),
    ("the windows block has no end", "x\n.\\\" {windows\nx\n", "no end"),
    ("the end of no block", "x\n.\\\" }\n", ":2:"),
    ("a block for macos", ".\\\" {macos\nx\n.\\\" }\n", ":1:"),
]
# What only one platform's users meet, which the other's page never says.
ONLY = {
    "windows": ["%USERPROFILE%", "0xC000013A", "Ctrl-Z", "code page", "junction", "NUL", "{"],
    "linux": ["LC_ALL=C.UTF-8", "SIGTERM", "ulimit", "~/tavrik.save", "/dev/null", "O_TMPFILE",
              "iconv", "{"],
}


def make(cmake, source, out, platform, docdir, version="1.2.3"):
    return subprocess.run(
        [cmake, "-DIN=" + source, "-DOUT=" + out, "-DVERSION=" + version,
         "-DDOCDIR=" + docdir, "-DPLATFORM=" + platform, "-P", SCRIPT],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cmake", default="cmake")
    args = parser.parse_args()
    problems = []
    passed = 0
    with tempfile.TemporaryDirectory(prefix="tavrik-man-") as work:
        source = os.path.join(work, "page.1")
        with open(source, "w") as f:
            f.write(PAGE)
        for platform, expected in EXPECTED.items():
            out = os.path.join(work, platform + ".1")
            run = make(args.cmake, source, out, platform, DOCDIR[platform])
            got = open(out).read() if run.returncode == 0 else None
            if got != expected:
                problems.append("the %s page of a small page is %r, not %r (%s)"
                                % (platform, got, expected, run.stdout.decode(errors="replace")))
            else:
                passed += 1
        for what, text, where in BROKEN:
            with open(source, "w") as f:
                f.write(text)
            run = make(args.cmake, source, os.path.join(work, "broken.1"), "linux", ".")
            said = run.stdout.decode(errors="replace")
            if run.returncode == 0 or what not in said or where not in said:
                problems.append("%s: status %d, and it said %r" % (what, run.returncode, said))
            else:
                passed += 1

        page = os.path.join(HERE, "tavrik.1")
        for platform, other in (("linux", "windows"), ("windows", "linux")):
            out = os.path.join(work, "tavrik-%s.1" % platform)
            run = make(args.cmake, page, out, platform, DOCDIR[platform], "0")
            if run.returncode != 0:
                problems.append("the %s page: %s" % (platform, run.stdout.decode(errors="replace")))
                continue
            text = open(out).read()
            said = [words for words in ONLY[other] if words in text]
            if said:
                problems.append("the %s page says %s, which only %s users meet"
                                % (platform, said, other))
            else:
                passed += 1
    for problem in problems:
        print("FAIL: %s" % problem)
    print("%d passed, %d failed" % (passed, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
