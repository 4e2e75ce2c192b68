#!/usr/bin/env python3
"""Faults during the save of a large catalogue over an existing file.

Each case runs the whole program once (LC_ALL=C, the dialogue on standard
input: the data file's name, the commands, 4 and the name to save to) with a
fault injected by a preloaded shim, then checks the folder it ran in.

  killed      save_fault_shim kills the process with SIGKILL at one point of
              the save (TAVRIK_KILL_AT). Before the rename the target must
              hold exactly its old bytes, from the rename on exactly the
              complete new catalogue, and in both cases its old permission
              bits. What the temporary file holds at each point (a prefix of
              the new bytes, or all of them) is checked as well, which also
              proves that the run died where it was meant to.
  disk-full   full_disk_shim fails one write with ENOSPC after N bytes. The
              save is refused, the target keeps its old bytes, no temporary
              file is left, and the second answer to the save question, to
              another name, then saves the complete catalogue.

Two scenarios: a catalogue of 50,000 records saved over another catalogue
file (old and new bytes differ from the first record on), and the same
catalogue, with one item added by command 1, saved over its own data file
(the old bytes are then a prefix of the new).

    save_faults.py --program TAVRIK --kill-shim SO --full-disk-shim SO
                   {killed,disk-full} [--scenario NAME] [--records N]
"""

import argparse
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR_DIR = os.path.join(HERE, "..", "..", "bench")

REFUSAL = "對不起，你當前的輸入不合法，請重新輸入!\n".encode("gbk")
SAVE_QUESTION = "请输入你想保存到文件名\nTavrik$ ".encode("gbk")
TEMP_NAME = re.compile(r"\.tavrik-save-.{6}\Z", re.S)
BUFFER = 1 << 16  # the size of the save's write buffer

# Command 1 typed at the keyboard (kind, title, author, the default rating,
# status, producer, year, length, and the two Enters of the pause), and the
# record it adds to the end of the saved file.
ADD_VIDEO_INPUT = "1\nVIDEO\n七武士\n黑澤明\n\nCHECKED_OUT\n東寶\n1954\n207\n\n\n".encode("gbk")
ADDED_VIDEO = "VIDEO\n七武士\n黑澤明\nGENERAL\nCHECKED_OUT\n東寶\n1954\n207\n\n".encode("gbk")


def generate(records, seed, scratch):
    sys.dont_write_bytecode = True  # nothing written into the source tree
    sys.path.insert(0, GENERATOR_DIR)
    import generate_catalogue
    path = os.path.join(scratch, "catalogue-%d-%d" % (records, seed))
    generate_catalogue.generate(records, path, seed)
    with open(path, "rb") as f:
        data = f.read()
    os.unlink(path)
    return data


class Scenario:
    """The files a run starts with, its answers, and the old and new bytes of
    the file it saves to."""

    def __init__(self, name, files, target, mode, answers, new):
        self.name, self.files, self.target, self.mode = name, files, target, mode
        self.answers, self.old, self.new = answers, files[target], new

    def prepare(self, work):
        for name, data in self.files.items():
            path = os.path.join(work, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, 0o644)
        os.chmod(os.path.join(work, self.target), self.mode)


def scenarios(records):
    scratch = tempfile.mkdtemp(prefix="tavrik-faults-")
    try:
        a = generate(records, 1, scratch)
        b = generate(records * 3 // 5, 2, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return {
        "over-other-file": Scenario(
            "over-other-file", {"data.txt": a, "target.txt": b}, "target.txt", 0o640,
            b"data.txt\n4\ntarget.txt\n", a),
        "over-data-file": Scenario(
            "over-data-file", {"data.txt": a}, "data.txt", 0o604,
            b"data.txt\n" + ADD_VIDEO_INPUT + b"4\ndata.txt\n", a + ADDED_VIDEO),
    }


def run(program, work, stdin, extra_env):
    env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "LANG")}
    env["LC_ALL"] = "C"
    env.update(extra_env)
    if "LD_PRELOAD" in extra_env:
        # A sanitized program wants its runtime first among the libraries; the
        # shim only wraps a few calls and passes them on.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") +
                               ":verify_asan_link_order=0").lstrip(":")
    return subprocess.run([program], input=stdin, cwd=work, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)


def compare(what, want, got):
    """A problem line when got differs from want, naming the first difference."""
    if got == want:
        return []
    n = 0
    while n < min(len(want), len(got)) and want[n] == got[n]:
        n += 1
    return ["%s: %d bytes, expected %d, first difference at byte %d" % (
        what, len(got), len(want), n)]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def check_target(scenario, work, want, label):
    path = os.path.join(work, scenario.target)
    if not os.path.isfile(path):
        return ["%s is missing" % scenario.target]
    problems = compare("%s (%s bytes expected)" % (scenario.target, label), want, read(path))
    if mode_of(path) != scenario.mode:
        problems.append("%s has mode %o, expected %o" % (
            scenario.target, mode_of(path), scenario.mode))
    return problems


def clean_run(program, scenario):
    """The save without a fault: the complete new bytes, and the screen."""
    work = tempfile.mkdtemp(prefix="tavrik-faults-")
    try:
        scenario.prepare(work)
        proc = run(program, work, scenario.answers, {})
        problems = []
        if proc.returncode != 0:
            problems.append("exit status %d, expected 0\n%s" % (
                proc.returncode, proc.stderr.decode("utf-8", "replace")))
        problems += check_target(scenario, work, scenario.new, "new")
        if sorted(os.listdir(work)) != sorted(scenario.files):
            problems.append("folder holds %s" % sorted(os.listdir(work)))
        return problems, proc.stdout
    finally:
        shutil.rmtree(work, ignore_errors=True)


# The points at which the save is killed (a write point given as a function of
# the size of the new bytes), the bytes the target holds afterwards, and the
# temporary file left behind. The save writes an unnamed file (O_TMPFILE) and
# names it only right before the rename, so a run killed before the name is
# given leaves nothing; from the name on the temporary file holds all the new
# bytes with the target's mode, and once renamed there is none.
NONE, MKSTEMP, TARGETS = "none", "mkstemp", "target's"
UNNAMED_KILL_POINTS = [
    ("at the first write", "write:0", "old", NONE),
    ("after one byte", "write:1", "old", NONE),
    ("inside the first buffer", "write:%d" % (BUFFER - 1), "old", NONE),
    ("after exactly one buffer", "write:%d" % BUFFER, "old", NONE),
    ("one byte into the second buffer", "write:%d" % (BUFFER + 1), "old", NONE),
    ("half way", lambda size: "write:%d" % (size // 2 + 7), "old", NONE),
    ("one byte short", lambda size: "write:%d" % (size - 1), "old", NONE),
    ("after the last byte", lambda size: "write:%d" % size, "old", NONE),
    ("before fchmod", "before:fchmod", "old", NONE),
    ("after fchmod", "after:fchmod", "old", NONE),
    ("before fsync", "before:fsync", "old", NONE),
    ("after fsync", "after:fsync", "old", NONE),
    ("before the name is given", "before:linkat", "old", NONE),
    ("after the name is given", "after:linkat", "old", TARGETS),
    ("before close", "before:close", "old", TARGETS),
    ("after close", "after:close", "old", TARGETS),
    ("just before rename", "before:rename", "old", TARGETS),
    ("just after rename", "after:rename", "new", NONE),
    ("before the folder's fsync", "before:fsync-dir", "new", NONE),
    ("after the folder's fsync", "after:fsync-dir", "new", NONE),
]
# On a file system without unnamed files the temporary file has its name from
# the start: mkstemp's mode 0600 up to the fchmod, the target's after it. It
# holds the new bytes written so far: N of them after write:N, all of them at
# the later points.
NAMED_KILL_POINTS = [
    ("at the first write", "write:0", "old", MKSTEMP),
    ("after one byte", "write:1", "old", MKSTEMP),
    ("after exactly one buffer", "write:%d" % BUFFER, "old", MKSTEMP),
    ("half way", lambda size: "write:%d" % (size // 2 + 7), "old", MKSTEMP),
    ("after the last byte", lambda size: "write:%d" % size, "old", MKSTEMP),
    ("before fchmod", "before:fchmod", "old", MKSTEMP),
    ("after fchmod", "after:fchmod", "old", TARGETS),
    ("after fsync", "after:fsync", "old", TARGETS),
    ("after close", "after:close", "old", TARGETS),
    ("just before rename", "before:rename", "old", TARGETS),
    ("just after rename", "after:rename", "new", NONE),
    ("after the folder's fsync", "after:fsync-dir", "new", NONE),
]


def kill_point(at, size):
    return at(size) if callable(at) else at


def killed_case(program, shim, scenario, point, outcome, temp_mode, unnamed):
    size = len(scenario.new)
    work = tempfile.mkdtemp(prefix="tavrik-faults-")
    try:
        scenario.prepare(work)
        env = {"LD_PRELOAD": shim, "TAVRIK_KILL_AT": point}
        if not unnamed:
            env["TAVRIK_NO_TMPFILE"] = "1"
        proc = run(program, work, scenario.answers, env)
        if proc.returncode != -signal.SIGKILL:
            return ["exit status %d, expected death by SIGKILL at %s\n%s" % (
                proc.returncode, point, proc.stderr.decode("utf-8", "replace"))]
        want = scenario.old if outcome == "old" else scenario.new
        problems = check_target(scenario, work, want, outcome)
        names = sorted(os.listdir(work))
        temps = [n for n in names if TEMP_NAME.match(n)]
        others = sorted(n for n in names if n not in temps)
        if others != sorted(scenario.files):
            problems.append("folder holds %s" % names)
        if temp_mode == NONE:
            if temps:
                problems.append("temporary file %s left" % temps)
        elif len(temps) != 1:
            problems.append("%d temporary files (%s), expected 1" % (len(temps), temps))
        else:
            path = os.path.join(work, temps[0])
            kept = int(point[6:]) if point.startswith("write:") else size
            problems += compare("temporary file", scenario.new[:kept], read(path))
            expected_mode = scenario.mode if temp_mode == TARGETS else 0o600
            if mode_of(path) != expected_mode:
                problems.append("temporary file has mode %o, expected %o" % (
                    mode_of(path), expected_mode))
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


def disk_full_case(program, shim, scenario, limit, clean_stdout):
    work = tempfile.mkdtemp(prefix="tavrik-faults-")
    try:
        scenario.prepare(work)
        proc = run(program, work, scenario.answers + b"other.txt\n",
                   {"LD_PRELOAD": shim, "TAVRIK_FAIL_WRITES_AFTER": str(limit)})
        problems = []
        stderr = proc.stderr.decode("utf-8", "replace")
        if proc.returncode != 0:
            problems.append("exit status %d, expected 0\n%s" % (proc.returncode, stderr))
        problems += compare("standard output (the refusal and the question again)",
                            clean_stdout + REFUSAL + SAVE_QUESTION, proc.stdout)
        lines = stderr.splitlines()
        if len(lines) != 1 or "No space left on device" not in lines[0]:
            problems.append("standard error is %r, expected one line giving ENOSPC" % stderr)
        problems += check_target(scenario, work, scenario.old, "old")
        other = os.path.join(work, "other.txt")
        if os.path.isfile(other):
            problems += compare("other.txt", scenario.new, read(other))
        names = sorted(os.listdir(work))
        if names != sorted(list(scenario.files) + ["other.txt"]):
            problems.append("folder holds %s" % names)
        return problems
    finally:
        shutil.rmtree(work, ignore_errors=True)


# Where the disk fills: the number of bytes that reach the temporary file
# before the one write that fails.
DISK_FULL_POINTS = [
    ("at the first write", lambda size: 0),
    ("after one byte", lambda size: 1),
    ("after exactly one buffer", lambda size: BUFFER),
    ("half way", lambda size: size // 2 + 7),
    ("one byte short", lambda size: size - 1),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--kill-shim", required=True)
    parser.add_argument("--full-disk-shim", required=True)
    parser.add_argument("--records", type=int, default=50000)
    parser.add_argument("--scenario", action="append",
                        choices=["over-other-file", "over-data-file"])
    parser.add_argument("fault", choices=["killed", "disk-full"])
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    all_scenarios = scenarios(args.records)
    chosen = args.scenario or sorted(all_scenarios)

    failed = passed = 0

    def report(label, problems):
        nonlocal failed, passed
        if problems:
            failed += 1
            print("FAIL %s" % label)
            for p in problems:
                print("  " + p)
        else:
            passed += 1
            print("ok   %s" % label)
        sys.stdout.flush()

    for name in chosen:
        scenario = all_scenarios[name]
        assert scenario.old != scenario.new
        problems, clean_stdout = clean_run(program, scenario)
        report("%s: saved without a fault (%d bytes)" % (name, len(scenario.new)), problems)
        if problems:
            continue
        size = len(scenario.new)
        if args.fault == "killed":
            shim = os.path.abspath(args.kill_shim)
            for unnamed, points in ((True, UNNAMED_KILL_POINTS), (False, NAMED_KILL_POINTS)):
                for label, at, outcome, temp_mode in points:
                    point = kill_point(at, size)
                    report("%s%s: killed %s (%s): %s bytes kept" % (
                        name, "" if unnamed else " (no unnamed files)", label, point, outcome),
                        killed_case(program, shim, scenario, point, outcome, temp_mode, unnamed))
        else:
            shim = os.path.abspath(args.full_disk_shim)
            for label, limit in DISK_FULL_POINTS:
                report("%s: disk full %s (%d bytes)" % (name, label, limit(size)),
                       disk_full_case(program, shim, scenario, limit(size), clean_stdout))
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
