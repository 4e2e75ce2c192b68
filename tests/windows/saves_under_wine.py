#!/usr/bin/env python3
"""Saves of the Windows program under wine over links and private files.

Wine shows a Unix symbolic link to a Windows program as the file it points
to, and keeps a file's access list as the file's Unix permission bits; a
Windows program can neither make such links nor see those bits. So each case
here makes its files and links in a scratch folder from the Linux side, runs
tavrik.exe under wine64 there on the data file data.txt, answering 4 and the
target's name through a pipe (as the dialogue fixtures run it), and looks at
the folder afterwards from the Linux side: every entry, what each file holds
and where each link leads. Nothing else may have changed, and nothing may be
left behind. The program must end with status 0 and nothing on standard
error.

The cases (--case):

  link-to-another-folder  link.txt -> other/real.txt: other/real.txt holds
                          the catalogue, link.txt is still the same link
  link-in-the-folder      link.txt -> real.txt, in the same folder
  chain-of-links          a.txt -> b.txt -> other/real.txt
  folder-link             shelf -> other, the name typed shelf/real.txt:
                          other/real.txt is replaced, shelf stays a link
  data-file-through-link  the data file named as link.txt -> other/data.txt,
                          loaded and saved under that name: the check that
                          no other program changed it since the load holds,
                          and the link stays
  dangling-link           link.txt -> nowhere.txt: the link is replaced by
                          the file, and nothing is made where it pointed
  mode-0600, mode-0604, mode-0640, mode-0660, mode-0644
                          out.txt of that mode is saved over
  link-to-a-private-file  link.txt -> other/real.txt of mode 0600

For the modes: wine turns the old file's access list, which the program
gives the new file, back into permission bits as far as it can. It keeps
what others may do and what the owner may do, but has no way to tell the
group from the owner: the group gets what the owner has, less what no new
file gets (the umask, as wine applies it). So the checks are: the owner's
and the others' bits are the old file's, as far as a new file may have them
(what a file that the program makes new gets, learnt by a first run that
saves to a new name); the group has no more than the owner; nothing is
executable. A save that leaves the security to wine's ReplaceFileW makes
mode 0600 into 0644, which fails the others' check.

  saves_under_wine.py --program build-windows/tavrik.exe --case NAME
                      [--wine /usr/lib/wine/wine64]

Exit status: 0 when the case passed, 1 when it failed.
"""

import os
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from live_console import Failure, arguments, program_and_wine, run_in_scratch  # noqa: E402

RUN_DEADLINE = 120.0  # wine may be setting up its prefix

DATA_FILE = "data.txt"
# The data file, every field as the program writes it back: a save of the
# catalogue is these bytes.
CATALOGUE = "\n".join(["BOOK", "紅樓夢", "曹雪芹", "CLASSIC", "AVAILABLE", "人民文學出版社",
                       "9787020002207", "1982", "1606", "", ""]).encode("gbk")
OLD = b"old contents\n"


def case(setup, target, expected, data_file=DATA_FILE, mode_of=None):
    """setup: ("dir", NAME) / ("file", NAME, BYTES, MODE) / ("link", NAME, TO), in
    order; target: the name typed at the save question; expected: every entry
    of the folder afterwards, NAME: ("dir",) / ("file", BYTES) / ("link", TO);
    mode_of: the file whose permission bits are checked against the setup's."""
    return dict(setup=setup, target=target, expected=expected, data_file=data_file,
                mode_of=mode_of)


def mode_case(bits):
    return case([("file", "out.txt", OLD, bits)], "out.txt", {"out.txt": ("file", CATALOGUE)},
                mode_of="out.txt")


CASES = {
    "link-to-another-folder": case(
        [("dir", "other"), ("file", "other/real.txt", OLD, 0o644),
         ("link", "link.txt", "other/real.txt")],
        "link.txt",
        {"other": ("dir",), "other/real.txt": ("file", CATALOGUE),
         "link.txt": ("link", "other/real.txt")}),
    "link-in-the-folder": case(
        [("file", "real.txt", OLD, 0o644), ("link", "link.txt", "real.txt")],
        "link.txt",
        {"real.txt": ("file", CATALOGUE), "link.txt": ("link", "real.txt")}),
    "chain-of-links": case(
        [("dir", "other"), ("file", "other/real.txt", OLD, 0o644),
         ("link", "b.txt", "other/real.txt"), ("link", "a.txt", "b.txt")],
        "a.txt",
        {"other": ("dir",), "other/real.txt": ("file", CATALOGUE),
         "b.txt": ("link", "other/real.txt"), "a.txt": ("link", "b.txt")}),
    "folder-link": case(
        [("dir", "other"), ("file", "other/real.txt", OLD, 0o644), ("link", "shelf", "other")],
        "shelf/real.txt",
        {"other": ("dir",), "other/real.txt": ("file", CATALOGUE), "shelf": ("link", "other")}),
    "data-file-through-link": case(
        [("dir", "other"), ("file", "other/data.txt", CATALOGUE, 0o644),
         ("link", "link.txt", "other/data.txt")],
        "link.txt",
        {"other": ("dir",), "other/data.txt": ("file", CATALOGUE),
         "link.txt": ("link", "other/data.txt")},
        data_file="link.txt"),
    "dangling-link": case(
        [("link", "link.txt", "nowhere.txt")],
        "link.txt",
        {"link.txt": ("file", CATALOGUE)}),
    "mode-0600": mode_case(0o600),
    "mode-0604": mode_case(0o604),
    "mode-0640": mode_case(0o640),
    "mode-0660": mode_case(0o660),
    "mode-0644": mode_case(0o644),
    "link-to-a-private-file": case(
        [("dir", "other"), ("file", "other/real.txt", OLD, 0o600),
         ("link", "link.txt", "other/real.txt")],
        "link.txt",
        {"other": ("dir",), "other/real.txt": ("file", CATALOGUE),
         "link.txt": ("link", "other/real.txt")},
        mode_of="other/real.txt"),
}


def entries(folder):
    """Every entry under folder, links not followed: NAME: ("dir",) /
    ("file", BYTES) / ("link", TO)."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[rel] = ("dir",)
            else:
                with open(path, "rb") as f:
                    found[rel] = ("file", f.read())
    return found


def shown(entry):
    if entry[0] == "file":
        return "a file of %d bytes%s" % (len(entry[1]), " (the catalogue)"
                                         if entry[1] == CATALOGUE else "")
    if entry[0] == "link":
        return "a link to %s" % entry[1]
    return "a folder"


def save(wine, program, folder, data_file, target):
    """Runs the program in folder on data_file and saves to target; fails
    unless it ends with status 0 and says nothing on standard error."""
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
    env.update(LC_ALL="C", WINEDEBUG="-all")
    answers = b"4\n" + target.encode("gbk") + b"\n"
    try:
        proc = subprocess.run(wine + [program, data_file], input=answers, cwd=folder, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=RUN_DEADLINE)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end within %.0f s" % RUN_DEADLINE)
    if proc.returncode != 0 or proc.stderr:
        raise Failure("the save to %s ended with status %d, standard error %r"
                      % (target, proc.returncode, proc.stderr.decode("gbk", "replace")))


def new_file_bits(wine, program, work):
    """The permission bits that a file the program makes new gets here."""
    folder = os.path.join(work, "probe")
    os.mkdir(folder)
    with open(os.path.join(folder, DATA_FILE), "wb") as f:
        f.write(CATALOGUE)
    save(wine, program, folder, DATA_FILE, "new.txt")
    bits = stat.S_IMODE(os.lstat(os.path.join(folder, "new.txt")).st_mode)
    print("ok: a file the program makes new gets mode %04o" % bits)
    return bits


def check_bits(old, new, allowed):
    problems = []
    if new & 0o111:
        problems.append("it is executable")
    if new & 0o700 != old & 0o700 & allowed:
        problems.append("the owner's bits are %o, not %o" % (new >> 6 & 7, (old & allowed) >> 6 & 7))
    if new & 0o007 != old & 0o007 & allowed:
        problems.append("the others' bits are %o, not %o" % (new & 7, old & allowed & 7))
    if (new >> 3 & 7) & ~(new >> 6 & 7):
        problems.append("the group has more than the owner")
    if problems:
        raise Failure("mode %04o saved over became %04o: %s" % (old, new, "; ".join(problems)))
    print("ok: mode %04o saved over became %04o (a new file gets %04o)" % (old, new, allowed))


def run(args, work):
    program, wine = program_and_wine(args)
    row = CASES[args.case]

    allowed = new_file_bits(wine, program, work) if row["mode_of"] else None
    folder = os.path.join(work, "run")
    os.mkdir(folder)
    old_bits = {}
    for step in row["setup"]:
        path = os.path.join(folder, step[1])
        if step[0] == "dir":
            os.mkdir(path)
        elif step[0] == "file":
            with open(path, "wb") as f:
                f.write(step[2])
            os.chmod(path, step[3])
            old_bits[step[1]] = step[3]
        else:
            os.symlink(step[2], path)
    if not os.path.lexists(os.path.join(folder, row["data_file"])):
        with open(os.path.join(folder, DATA_FILE), "wb") as f:
            f.write(CATALOGUE)
    expected = dict(row["expected"])
    if row["data_file"] == DATA_FILE:
        expected[DATA_FILE] = ("file", CATALOGUE)

    save(wine, program, folder, row["data_file"], row["target"])

    got = entries(folder)
    problems = []
    for name in sorted(set(got) | set(expected)):
        if name not in got:
            problems.append("%s is gone (expected %s)" % (name, shown(expected[name])))
        elif name not in expected:
            problems.append("%s is there: %s" % (name, shown(got[name])))
        elif got[name] != expected[name]:
            problems.append("%s is %s, not %s" % (name, shown(got[name]), shown(expected[name])))
    if problems:
        raise Failure("after the save to %s: %s" % (row["target"], "; ".join(problems)))
    print("ok: after the save to %s the folder holds %s" % (
        row["target"], ", ".join("%s (%s)" % (name, shown(got[name])) for name in sorted(got))))
    if row["mode_of"]:
        name = row["mode_of"]
        check_bits(old_bits[name], stat.S_IMODE(os.lstat(os.path.join(folder, name)).st_mode),
                   allowed)


def main():
    parser = arguments(__doc__)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    args = parser.parse_args()
    return run_in_scratch(run, args, "tavrik-saves-", "the save %s under wine" % args.case)


if __name__ == "__main__":
    sys.exit(main())
