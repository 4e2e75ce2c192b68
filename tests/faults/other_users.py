#!/usr/bin/env python3
"""Other users against a save: links they plant, folders they swap, the bits
their files carry, and who may read the rescue copy.

The cases that need another user run as root, with the user nobody as the
other one, and exit 77 with the reason printed where that cannot be.

  planted_links      nobody plants out.txt in a folder of mode 1777 as a link
                     to a root-only file (in a folder of mode 0700), or as a
                     dangling link into that folder; root saves to out.txt.
                     The save is refused with its reason and asked again, the
                     file is untouched or never made, and the next name
                     saves. Root's own link there is followed.
  folder_swapped     root saves into nobody's folder; save_fault_shim holds
                     the save between the temporary file's creation and its
                     name (or, without unnamed files, before the rename) while
                     nobody renames the folder away and puts a link to a
                     root-only folder in its place. The save ends in the
                     folder it began in; the root-only folder is untouched.
  set_id_bits        root saves over nobody's file of mode 6777: the file is
                     replaced, with mode 0777, never set-user-ID or
                     set-group-ID.
  rescue_copy_bits   a data file of mode 0600 (0640, 6755), an add, SIGTERM:
                     the rescue copy has the data file's bits (0600, 0640,
                     0755), never wider and never set-ID.

    other_users.py --program TAVRIK --kill-shim SO --case NAME
"""

import argparse
import os
import pwd
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, HERE)
from program_runs import (REFUSAL, SAVE_QUESTION, Problem, Run, add_book,  # noqa: E402
                          check_file, saved_book, wait_for_note, write_file)

SKIPPED = 77
PROMPT = b"Tavrik$ "

# A catalogue of one record, as a save writes it.
CATALOGUE = saved_book("紅樓夢".encode("gbk"))
FOREIGN_LINK = ("a symbolic link that another user made in a folder that others may "
                "write; it is not followed (save under another name)")


class Skip(Exception):
    pass


def nobody():
    """The other user: nobody, seen from root. Skips unless that can be."""
    if os.geteuid() != 0:
        raise Skip("the other user is nobody, which only root can act as; these "
                   "tests run as uid %d" % os.geteuid())
    try:
        return pwd.getpwnam("nobody")
    except KeyError:
        raise Skip("there is no user nobody")


def as_user(user, script, cwd):
    """Runs the shell `script` as `user` in `cwd`; a failure stops the case."""
    done = subprocess.run(["/bin/sh", "-ec", script], cwd=cwd, user=user.pw_uid,
                          group=user.pw_gid, extra_groups=[], stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise Problem("as %s: %r failed: %r" % (user.pw_name, script, done.stderr))


def scratch():
    folder = tempfile.mkdtemp(prefix="tavrik-other-users-")
    os.chmod(folder, 0o755)  # for nobody to find its way in
    return folder


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


def whole_run(command, work, answers, env=None, **popen):
    run = Run(command, work, env, **popen)
    try:
        run.send(answers)
        return run.finish()
    except BaseException:
        run.kill()
        raise


def check_refused_then_saved(result, reason):
    """A run that was refused once with `reason` on standard error, asked
    again, and saved to the next name."""
    status, out, err = result
    problems = []
    if status != 0:
        problems.append("exit status %d, expected 0" % status)
    if not out.endswith(SAVE_QUESTION + REFUSAL + SAVE_QUESTION):
        problems.append("the screen ends with %r, expected the refusal and the question "
                        "again" % out[-120:])
    lines = err.decode("utf-8", "replace").splitlines()
    if lines != ["tavrik: not saved: " + reason]:
        problems.append("standard error is %r, expected %r" % (
            lines, ["tavrik: not saved: " + reason]))
    return problems


def planted_links(command, **_):
    user = nobody()
    rows = [
        # what, the link's target (from the shared folder), who makes it, followed
        ("a link of nobody's to a root-only file", "../private/secret.txt", "nobody", False),
        ("a dangling link of nobody's into a root-only folder", "../private/new.txt",
         "nobody", False),
        ("root's own link to a root-only file", "../private/secret.txt", "root", True),
    ]
    problems = []
    for label, target, maker, followed in rows:
        top = scratch()
        try:
            shared, private = os.path.join(top, "shared"), os.path.join(top, "private")
            os.mkdir(shared)
            os.chmod(shared, 0o1777)
            os.mkdir(private)
            os.chmod(private, 0o700)
            write_file(os.path.join(private, "secret.txt"), b"SECRET\n", 0o600)
            write_file(os.path.join(shared, "data.txt"), CATALOGUE)
            link = os.path.join(shared, "out.txt")
            if maker == "nobody":
                as_user(user, "ln -s '%s' out.txt" % target, shared)
            else:
                os.symlink(target, link)
            answers = b"data.txt\n4\nout.txt\n" + (b"" if followed else b"ok.txt\n")
            result = whole_run(command, shared, answers)
            p = []
            if followed:
                if result[0] != 0:
                    p.append("exit status %d; standard error %r" % (result[0], result[2]))
                p += check_file(os.path.join(private, "secret.txt"), CATALOGUE)
            else:
                p += check_refused_then_saved(result, "out.txt: " + FOREIGN_LINK)
                p += check_file(os.path.join(private, "secret.txt"), b"SECRET\n")
                p += check_file(os.path.join(shared, "ok.txt"), CATALOGUE)
                if sorted(os.listdir(private)) != ["secret.txt"]:
                    p.append("the root-only folder holds %s" % sorted(os.listdir(private)))
            if not os.path.islink(link) or os.readlink(link) != target:
                p.append("out.txt is no longer the link it was")
            problems += ["%s: %s" % (label, x) for x in p]
        finally:
            shutil.rmtree(top, ignore_errors=True)
    return problems


def folder_swapped(command, kill_shim, **_):
    user = nobody()
    rows = [
        # what, where the shim holds the save, unnamed temporary files
        ("between the unnamed file's creation and its name", "before:linkat", True),
        ("before the rename of a named temporary file", "before:rename", False),
    ]
    problems = []
    for label, point, unnamed in rows:
        top = scratch()
        hold_read, hold_write = os.pipe()
        note_read, note_write = os.pipe()
        run = None
        try:
            home, private = os.path.join(top, "home"), os.path.join(top, "private")
            os.mkdir(private)
            os.chmod(private, 0o700)
            write_file(os.path.join(private, "out.txt"), b"SECRET\n", 0o600)
            os.mkdir(home)
            os.chown(home, user.pw_uid, user.pw_gid)
            as_user(user, "mkdir sub && printf 'old\\n' > sub/out.txt", home)
            write_file(os.path.join(top, "data.txt"), CATALOGUE)
            env = {"LD_PRELOAD": kill_shim, "TAVRIK_KILL_AT": point,
                   "TAVRIK_HOLD_FD": str(hold_read), "TAVRIK_NOTE_FD": str(note_write)}
            if not unnamed:
                env["TAVRIK_NO_TMPFILE"] = "1"
            run = Run(command, top, env, pass_fds=(hold_read, note_write))
            os.close(note_write)
            note_write = None
            run.send(b"data.txt\n4\nhome/sub/out.txt\n")
            if not wait_for_note(note_read, b"held\n"):
                raise Problem("%s: the save was never held at %s; standard error %r" % (
                    label, point, bytes(run.err)))
            as_user(user, "mv sub sub.old && ln -s ../private sub", home)
            os.write(hold_write, b"go")
            status, _, err = run.finish()
            run = None
            p = []
            if status != 0:
                p.append("exit status %d; standard error %r" % (status, err))
            p += check_file(os.path.join(private, "out.txt"), b"SECRET\n", "the root-only out.txt")
            if sorted(os.listdir(private)) != ["out.txt"]:
                p.append("the root-only folder holds %s" % sorted(os.listdir(private)))
            p += check_file(os.path.join(home, "sub.old", "out.txt"), CATALOGUE,
                            "sub.old/out.txt")
            if sorted(os.listdir(os.path.join(home, "sub.old"))) != ["out.txt"]:
                p.append("the folder saved into holds %s" % sorted(
                    os.listdir(os.path.join(home, "sub.old"))))
            problems += ["%s: %s" % (label, x) for x in p]
        finally:
            if run is not None:
                run.kill()
            for fd in (hold_read, hold_write, note_read, note_write):
                if fd is not None:
                    os.close(fd)
            shutil.rmtree(top, ignore_errors=True)
    return problems


def set_id_bits(command, **_):
    user = nobody()
    top = scratch()
    try:
        write_file(os.path.join(top, "data.txt"), CATALOGUE)
        os.chmod(top, 0o777)
        as_user(user, "printf 'theirs\\n' > theirs.txt && chmod 6777 theirs.txt", top)
        os.chmod(top, 0o755)
        theirs = os.path.join(top, "theirs.txt")
        if mode_of(theirs) != 0o6777:
            raise Problem("nobody's file has mode %o, not 6777" % mode_of(theirs))
        status, _, err = whole_run(command, top, b"data.txt\n4\ntheirs.txt\n")
        problems = [] if status == 0 else ["exit status %d; standard error %r" % (status, err)]
        problems += check_file(theirs, CATALOGUE)
        if mode_of(theirs) != 0o777:
            problems.append("theirs.txt has mode %o, expected 777" % mode_of(theirs))
        return problems
    finally:
        shutil.rmtree(top, ignore_errors=True)


def rescue_copy_bits(command, **_):
    def child_setup():
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        os.umask(0o022)
    book = "水滸傳".encode("gbk")
    problems = []
    for data_mode, copy_mode in ((0o600, 0o600), (0o640, 0o640), (0o6755, 0o755)):
        top = scratch()
        run = None
        try:
            data = os.path.join(top, "data.txt")
            write_file(data, CATALOGUE, data_mode)
            run = Run(command, top, preexec_fn=child_setup)
            run.send(b"data.txt\n" + add_book(book))
            run.wait_for(PROMPT, times=2)
            run.proc.send_signal(signal.SIGTERM)
            status, _, err = run.finish(input_open=True)
            run = None
            label = "a data file of mode %o" % data_mode
            p = []
            if status != -signal.SIGTERM:
                p.append("status %d, expected the end by SIGTERM; standard error %r" % (
                    status, err))
            copy = os.path.join(top, "data.txt.save")
            p += check_file(copy, CATALOGUE + saved_book(book))
            if mode_of(copy) != copy_mode:
                p.append("the copy has mode %o, expected %o" % (mode_of(copy), copy_mode))
            problems += ["%s: %s" % (label, x) for x in p]
        finally:
            if run is not None:
                run.kill()
            shutil.rmtree(top, ignore_errors=True)
    return problems


CASES = {f.__name__: f for f in (planted_links, folder_swapped, set_id_bits, rescue_copy_bits)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--kill-shim", required=True, help="save_fault_shim's library")
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    try:
        problems = CASES[args.case]([program], kill_shim=os.path.abspath(args.kill_shim))
    except Skip as why:
        print("SKIP %s: %s" % (args.case, why))
        return SKIPPED
    except Problem as why:
        problems = [str(why)]
    for p in problems:
        print("  " + p.replace("\n", "\n  "))
    print("%s %s" % ("FAIL" if problems else "ok  ", args.case))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
