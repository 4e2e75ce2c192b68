#!/usr/bin/env python3
"""Two programs saving over one data file: one saves, the other is refused.

Two runs of the program load the same data file (30,000 records), each adds
a book of its own, and both save over the data file. Exactly one of them
saves; the other is told on standard error that another program replaced or
changed the data file since it was loaded, gets the refusal and the save
question again, and saves to the other name it is then given. The data file
then holds the old records and the one book, the other file the old records
and the other book: no book is lost, and no run reports a save that did not
last.

  race   both runs at the save question, the name given to both at once,
         --runs times, with a verdict on every run. Counts what happened.
  held   the first run held by save_fault_shim right before its rename
         (inside its lock) while the second saves: the second must wait for
         the lock (the shim notes it), the first is then let go, and the
         second, checking only after the rename, is refused. No timing.

The same for two `set` commands on one item of the data file, each changing
a field of its own. A command that ends with status 0 has saved, and its
change must be in the data file; one that is refused (status 1, the reason
on standard error) has changed nothing. Never both succeed with a change
lost, and never both refused.

  set-race  both commands started at once, --runs times, a verdict on each.
  set-held  the first held right before its rename while the second, started
            only then, loads, finds and waits for the lock; the first let go,
            the second is refused. No timing.

    two_savers.py --program TAVRIK [--runner CMD] [--kill-shim SO]
                  --case {race,held} [--runs N] [--records N]
"""

import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, HERE)
import program_runs  # noqa: E402
import save_faults  # noqa: E402  (the catalogue generator)
from program_runs import (CHANGED_SINCE_LOAD, REFUSAL, SAVE_QUESTION, Problem,  # noqa: E402
                          Run, add_book, check_file, read, saved_book, wait_for_note,
                          write_file)

TITLES = ["甲之書".encode("gbk"), "乙之書".encode("gbk")]
OTHER = ["other-0.txt", "other-1.txt"]


def start_both(command, work, envs=(None, None), popens=({}, {})):
    """Starts the two runs on data.txt, each adding its book, and waits until
    both are at the save question."""
    runs = []
    try:
        for i in range(2):
            runs.append(Run(command, work, envs[i], **popens[i]))
            runs[i].send(b"data.txt\n" + add_book(TITLES[i]) + b"4\n")
        for r in runs:
            r.wait_for(SAVE_QUESTION)
        return runs
    except BaseException:
        for r in runs:
            r.kill()
        raise


def refused(out, ended):
    """Whether the screen ends with the refusal and the question again."""
    return out.endswith(REFUSAL + SAVE_QUESTION)


def finish(runs):
    """Each run either ended (its save done) or was refused: that one is
    given its other name. Returns each run's (status, stdout, stderr) and
    which of them were refused."""
    was_refused = []
    for i, r in enumerate(runs):
        r.wait_until(lambda out, ended: ended or refused(out, ended),
                     "run %d saved or was refused" % i)
        was_refused.append(refused(r.out, False))
        if was_refused[-1]:
            r.send(OTHER[i].encode() + b"\n")
    return [r.finish() for r in runs], was_refused


def verdict(work, base, results, was_refused):
    """What the run came to: "0 saved" or "1 saved" (the other refused and
    saved under its other name), or "both saved: a book lost"; and the
    problems found."""
    problems = []
    for i, (status, _, err) in enumerate(results):
        if status != 0:
            problems.append("run %d: exit status %d; standard error: %r" % (i, status, err))
    if not any(was_refused):
        got = read(os.path.join(work, "data.txt"))
        kept = [i for i in range(2) if got == base + saved_book(TITLES[i])]
        return "both saved: a book lost", problems + [
            "both runs saved over data.txt and reported success; data.txt holds %s" % (
                "run %d's book alone" % kept[0] if kept else "neither book whole")]
    if all(was_refused):
        return "both refused", problems + ["both runs were refused"]
    winner = was_refused.index(False)
    loser = 1 - winner
    err = results[loser][2].decode("utf-8", "replace").splitlines()
    want = "tavrik: not saved: data.txt: " + CHANGED_SINCE_LOAD
    if err != [want]:
        problems.append("run %d's standard error is %r, expected %r" % (loser, err, [want]))
    if results[winner][2]:
        problems.append("run %d's standard error is %r" % (winner, results[winner][2]))
    for name, i in (("data.txt", winner), (OTHER[loser], loser)):
        problems += check_file(os.path.join(work, name), base + saved_book(TITLES[i]), name)
    names = sorted(os.listdir(work))
    if names != sorted(["data.txt", OTHER[loser]]):
        problems.append("the folder holds %s" % names)
    return "%d saved" % winner, problems


def race(command, base, runs, **_):
    """Both runs given the name at once, `runs` times."""
    counts = {}
    problems = []
    for n in range(runs):
        work = tempfile.mkdtemp(prefix="tavrik-two-savers-")
        try:
            write_file(os.path.join(work, "data.txt"), base)
            both = start_both(command, work)
            try:
                for r in both:
                    r.send(b"data.txt\n")
                results, was_refused = finish(both)
            except BaseException:
                for r in both:
                    r.kill()
                raise
            outcome, p = verdict(work, base, results, was_refused)
            counts[outcome] = counts.get(outcome, 0) + 1
            problems += ["run %d: %s" % (n, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("%d races: %s" % (runs, ", ".join("%s %d" % kv for kv in sorted(counts.items()))))
    return problems


def held(command, base, kill_shim, **_):
    """The first run held right before its rename while the second saves."""
    if not kill_shim:
        raise Problem("the held case needs --kill-shim")
    work = tempfile.mkdtemp(prefix="tavrik-two-savers-")
    pipes = [os.pipe() for _ in range(3)]  # the hold, and each run's notes
    (hold_read, hold_write), notes = pipes[0], pipes[1:]
    ours = [hold_write, notes[0][0], notes[1][0]]
    theirs = [hold_read, notes[0][1], notes[1][1]]
    try:
        write_file(os.path.join(work, "data.txt"), base)
        shim = {"LD_PRELOAD": kill_shim}
        envs = [dict(shim, TAVRIK_KILL_AT="before:rename", TAVRIK_HOLD_FD=str(hold_read),
                     TAVRIK_NOTE_FD=str(notes[0][1])),
                dict(shim, TAVRIK_NOTE_FD=str(notes[1][1]))]
        popens = [dict(pass_fds=(hold_read, notes[0][1])), dict(pass_fds=(notes[1][1],))]
        both = start_both(command, work, envs, popens)
        for fd in theirs:
            os.close(fd)
        theirs = []
        try:
            both[0].send(b"data.txt\n")
            if not wait_for_note(notes[0][0], b"held\n", "the first run"):
                raise Problem("the first run ended before its rename")
            both[1].send(b"data.txt\n")
            waited = wait_for_note(notes[1][0], b"lock busy\n", "the second run")
            os.write(hold_write, b"go")
            results, was_refused = finish(both)
        except BaseException:
            for r in both:
                r.kill()
            raise
        outcome, problems = verdict(work, base, results, was_refused)
        if not waited:
            problems.insert(0, "the second run saved without waiting for the first's lock")
        if outcome != "0 saved":
            problems.insert(0, "expected the first run to save and the second to be refused; "
                            "got: %s" % outcome)
        print("held: %s" % outcome)
        return problems
    finally:
        for fd in ours + theirs:
            os.close(fd)
        shutil.rmtree(work, ignore_errors=True)


# The item both commands change, and each command's field and value.
SET_TITLE = "丙之書".encode("gbk")
SETS = [(b"author", "甲".encode("gbk"), 2), (b"rating", "乙".encode("gbk"), 3)]


def set_command(command, i):
    field, value, _ = SETS[i]
    return command + [b"set", b"data.txt", b"--where=title=" + SET_TITLE, field + b"=" + value]


def with_sets(base, done):
    """The data file once the sets of `done` (their indices) have been made."""
    fields = [b"BOOK", SET_TITLE, b"Ilvar Sentrow", b"GENERAL", b"AVAILABLE", b"qvx",
              b"12345678901", b"1987", b"1208", b""]
    for i in done:
        fields[SETS[i][2]] = SETS[i][1]
    return base + b"".join(f + b"\n" for f in fields)


def set_verdict(work, base, results):
    """What two sets came to, and the problems found."""
    saved = [i for i in range(2) if results[i][0] == 0]
    problems = []
    for i, (status, out, err) in enumerate(results):
        line = b"book\t" + SET_TITLE + b"\n"
        if status == 0 and (out != line or err):
            problems.append("set %d: standard output %r, standard error %r" % (i, out, err))
        if status not in (0, 1):
            problems.append("set %d: exit status %d; standard error: %r" % (i, status, err))
        if status == 1:
            want = b"tavrik: set: data.txt: " + CHANGED_SINCE_LOAD.encode() + b"; nothing changed\n"
            if err != want or out:
                problems.append("set %d refused with standard output %r, standard error %r, "
                                "expected %r" % (i, out, err, want))
    if not saved:
        return "both refused", problems + ["both sets were refused"]
    problems += check_file(os.path.join(work, "data.txt"), with_sets(base, saved), "data.txt")
    if sorted(os.listdir(work)) != ["data.txt"]:
        problems.append("the folder holds %s" % sorted(os.listdir(work)))
    return ("both saved, one after the other" if len(saved) == 2 else "%d saved" % saved[0]), problems


def set_race(command, base, runs, **_):
    """Both sets started at once, `runs` times."""
    counts = {}
    problems = []
    for n in range(runs):
        work = tempfile.mkdtemp(prefix="tavrik-two-sets-")
        try:
            write_file(os.path.join(work, "data.txt"), with_sets(base, []))
            both = []
            try:
                for i in range(2):
                    both.append(Run(set_command(command, i), work))
                results = [r.finish() for r in both]
            except BaseException:
                for r in both:
                    r.kill()
                raise
            outcome, p = set_verdict(work, base, results)
            counts[outcome] = counts.get(outcome, 0) + 1
            problems += ["run %d: %s" % (n, x) for x in p]
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("%d races of two sets: %s" % (runs, ", ".join("%s %d" % kv
                                                        for kv in sorted(counts.items()))))
    return problems


def set_held(command, base, kill_shim, **_):
    """The first set held right before its rename while the second runs."""
    if not kill_shim:
        raise Problem("the set-held case needs --kill-shim")
    work = tempfile.mkdtemp(prefix="tavrik-two-sets-")
    pipes = [os.pipe() for _ in range(3)]  # the hold, and each run's notes
    (hold_read, hold_write), notes = pipes[0], pipes[1:]
    ours = [hold_write, notes[0][0], notes[1][0]]
    theirs = [hold_read, notes[0][1], notes[1][1]]
    both = []
    try:
        write_file(os.path.join(work, "data.txt"), with_sets(base, []))
        shim = {"LD_PRELOAD": kill_shim}
        try:
            both.append(Run(set_command(command, 0), work,
                            dict(shim, TAVRIK_KILL_AT="before:rename",
                                 TAVRIK_HOLD_FD=str(hold_read), TAVRIK_NOTE_FD=str(notes[0][1])),
                            pass_fds=(hold_read, notes[0][1])))
            if not wait_for_note(notes[0][0], b"held\n", "the first set"):
                raise Problem("the first set ended before its rename")
            both.append(Run(set_command(command, 1), work,
                            dict(shim, TAVRIK_NOTE_FD=str(notes[1][1])),
                            pass_fds=(notes[1][1],)))
            for fd in theirs:
                os.close(fd)
            theirs = []
            waited = wait_for_note(notes[1][0], b"lock busy\n", "the second set")
            os.write(hold_write, b"go")
            results = [r.finish() for r in both]
        except BaseException:
            for r in both:
                r.kill()
            raise
        outcome, problems = set_verdict(work, base, results)
        if not waited:
            problems.insert(0, "the second set saved without waiting for the first's lock")
        if outcome != "0 saved":
            problems.insert(0, "expected the first set to save and the second to be refused; "
                            "got: %s" % outcome)
        print("set-held: %s" % outcome)
        return problems
    finally:
        for fd in ours + theirs:
            os.close(fd)
        shutil.rmtree(work, ignore_errors=True)


CASES = {"race": race, "held": held, "set-race": set_race, "set-held": set_held}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--runner", default="",
                        help="a command that runs the program, such as wine64 (split at spaces)")
    parser.add_argument("--kill-shim", help="save_fault_shim's library (the held case)")
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--records", type=int, default=30000)
    args = parser.parse_args()
    command = args.runner.split() + [os.path.abspath(args.program)]
    scratch = tempfile.mkdtemp(prefix="tavrik-two-savers-")
    try:
        base = save_faults.generate(args.records, 5, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    try:
        problems = CASES[args.case](command, base, runs=args.runs,
                                    kill_shim=args.kill_shim and os.path.abspath(args.kill_shim))
    except Problem as why:
        problems = [str(why)]
    for p in problems:
        print("  " + p)
    print("%s %s" % ("FAIL" if problems else "ok  ", args.case))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
