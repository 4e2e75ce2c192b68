#!/usr/bin/env python3
"""Runs the tests on a machine kept busy, to find those that depend on timing.

While stress-ng keeps every processor busy (`stress-ng --cpu N`, N the
processors there are, or --busy N), it runs

  side by side  each test of four groups, many copies of it at the same
                time (20 unless told): the tests of the helper threads
                (loading and saving on several threads), of signals, kills
                and limits against the whole program, of the console (its
                streams, the progress line, the pseudo-terminals), and of
                the Windows build's console and saves under wine (in that
                build alone);
  the suite     the whole ctest suite, several times in turn (5 unless
                told), each as CI runs it, `ctest -j N`.

Every copy and run that fails is reported with the test's name and the log
it left; a test that fails even once here depends on timing, load or
scheduling, and is a defect to mend, never to retry. A test that skips
itself (its ctest skip code or message) is counted and named, not failed.

    stress_tests.py [--build DIR] [--copies N] [--rounds N] [--suite-runs N]
                    [--jobs N] [--busy N] [--only REGEX] [--label LABEL]
                    [--out DIR]

--build build-windows runs the Windows build's tests, under wine as ctest
runs them there (with the WINEPREFIX of the environment).

--busy N keeps N processors busy, not all of them: on a machine that others'
work already loads.

--rounds runs the side-by-side copies of every test that many times over
(once unless told).

--label keeps to the tests that carry ctest's label LABEL, side by side and
in the suite (`ctest -L LABEL`): `--build build-windows --label windows`
runs the Windows build's console and save tests alone.

--only runs only the side-by-side tests whose names match REGEX, and not the
suite. The logs go to --out (default BUILD/stress). Exit status: 0 when
nothing failed, 1 when something did, 2 when it cannot run (stress-ng or
the build's tests missing: `scripts/setup.sh stress` installs stress-ng).
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

# The groups run side by side: the tests labelled threads (the helper
# threads), and by test name the others.
THREADS_LABEL = "threads"
GROUPS = {
    "signals": r"^faults\.",
    "console": r"^((Console\w*|Descriptor\w+|StandardStreams|LoadProgress\w*|ProgramTest)\."
               r"|pty_dialogue$|packaging\.progress_pty$)",
    # Not windows.package_zip: its copies would share the one zip that cpack
    # makes in the build tree.
    "windows": r"^windows\.(live_console$|control_keys\.|closed_output$|saves\.)",
}

# ctest's own limit for a test that sets none.
DEFAULT_TIMEOUT = 1500.0


def fail_setup(reason):
    print(f"stress_tests: {reason}", file=sys.stderr)
    sys.exit(2)


def ctest_tests(build):
    """The build's tests as ctest lists them: name, command, folder, limits."""
    listed = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                            capture_output=True, text=True)
    if listed.returncode != 0:
        fail_setup(f"ctest cannot list the tests of {build}: {listed.stderr.strip()}")
    tests = []
    for test in json.loads(listed.stdout)["tests"]:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        if "command" not in test:
            continue  # a test whose program was not built
        skip_codes = properties.get("SKIP_RETURN_CODE", [])
        labels = properties.get("LABELS", [])
        tests.append({
            "name": test["name"],
            "labels": {labels} if isinstance(labels, str) else set(labels),
            "command": test["command"],
            "cwd": properties.get("WORKING_DIRECTORY", build),
            "timeout": float(properties.get("TIMEOUT", DEFAULT_TIMEOUT)),
            "skip_codes": {int(skip_codes)} if isinstance(skip_codes, (int, str))
                          else {int(c) for c in skip_codes},
            "skip_patterns": [re.compile(p) for p in properties.get("SKIP_REGULAR_EXPRESSION", [])],
        })
    return tests


def own_group():
    """Popen arguments that put the child in a process group of its own."""
    if sys.version_info >= (3, 11):
        return {"process_group": 0}
    return {"preexec_fn": os.setpgrp}


def run_copy(test, log_path, verdicts, index):
    """Runs one copy of `test`, its output into `log_path`; records
    "passed", "skipped", "failed (status N)" or "timed out"."""
    with open(log_path, "wb") as log:
        child = subprocess.Popen(test["command"], cwd=test["cwd"], stdin=subprocess.DEVNULL,
                                 stdout=log, stderr=subprocess.STDOUT, **own_group())
        try:
            status = child.wait(timeout=test["timeout"])
        except subprocess.TimeoutExpired:
            os.killpg(child.pid, signal.SIGKILL)
            child.wait()
            verdicts[index] = f"timed out after {test['timeout']:.0f} s"
            return
    if status == 0 or status in test["skip_codes"]:
        with open(log_path, "rb") as log:
            output = log.read().decode("utf-8", "replace")
        if status in test["skip_codes"] or any(p.search(output) for p in test["skip_patterns"]):
            verdicts[index] = "skipped"
        else:
            verdicts[index] = "passed"
    else:
        verdicts[index] = f"failed (status {status})"


def side_by_side(tests, copies, folder, failures, skips):
    """Runs `copies` copies of each test at once, one test after another,
    their logs in `folder`."""
    os.makedirs(folder, exist_ok=True)
    for test in tests:
        started = time.monotonic()
        verdicts = [None] * copies
        safe = re.sub(r"[^\w.-]", "_", test["name"])
        logs = [os.path.join(folder, f"{safe}.{n + 1}.log") for n in range(copies)]
        threads = [threading.Thread(target=run_copy, args=(test, logs[n], verdicts, n))
                   for n in range(copies)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        failed = 0
        for n, verdict in enumerate(verdicts):
            if verdict == "passed":
                os.remove(logs[n])
            elif verdict == "skipped":
                skips.add(test["name"])
                os.remove(logs[n])
            else:
                failed += 1
                failures.append(f"{test['name']}, copy {n + 1} of {copies} side by side: "
                                f"{verdict}; log {logs[n]}")
        print(f"  {test['name']}: {copies - failed} of {copies} passed "
              f"({time.monotonic() - started:.1f} s)", flush=True)


def whole_suite(build, runs, jobs, label, out, failures):
    """Runs the whole suite, or the tests that carry `label`, `runs` times
    with ctest -j `jobs`."""
    chosen = ["-L", label] if label else []
    for run in range(1, runs + 1):
        started = time.monotonic()
        log_path = os.path.join(out, f"suite-{run}.log")
        with open(log_path, "wb") as log:
            status = subprocess.run(["ctest", "--test-dir", build, "-j", str(jobs),
                                     "--output-on-failure"] + chosen,
                                    stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT).returncode
        with open(log_path, encoding="utf-8", errors="replace") as log:
            text = log.read()
        summary = re.search(r"^\d+% tests passed, \d+ tests failed out of \d+", text, re.M)
        # ctest's closing list: "  12 - NAME (Failed)", one failed test a line.
        _, _, listed = text.partition("The following tests FAILED:")
        failed = re.findall(r"^\s*\d+ - (\S+) \(([^)]*)\)", listed, re.M)
        for name, why in failed:
            failures.append(f"{name}, suite run {run} of {runs}: {why}; log {log_path}")
        if status != 0 and not failed:
            failures.append(f"suite run {run} of {runs}: ctest ended with status {status}; "
                            f"log {log_path}")
        print(f"  suite run {run}: {summary.group(0) if summary else f'ctest status {status}'} "
              f"({time.monotonic() - started:.0f} s)", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--copies", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--suite-runs", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--busy", type=int, default=os.cpu_count())
    parser.add_argument("--only")
    parser.add_argument("--label")
    parser.add_argument("--out")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    out = os.path.abspath(args.out or os.path.join(build, "stress"))
    if shutil.which("stress-ng") is None:
        fail_setup("stress-ng is not installed; scripts/setup.sh stress installs it")
    tests = ctest_tests(build)
    if args.only:
        chosen = [t for t in tests if re.search(args.only, t["name"])]
    else:
        pattern = "|".join(f"(?:{g})" for g in GROUPS.values())
        chosen = [t for t in tests
                  if THREADS_LABEL in t["labels"] or re.search(pattern, t["name"])]
    if args.label:
        chosen = [t for t in chosen if args.label in t["labels"]]
    if not chosen:
        fail_setup(f"no test of {build} matches {args.only or 'the groups'}"
                   + (f" with the label {args.label}" if args.label else ""))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)

    processors = args.busy
    busy_log = open(os.path.join(out, "stress-ng.log"), "wb")
    busy = subprocess.Popen(["stress-ng", "--cpu", str(processors)], stdin=subprocess.DEVNULL,
                            stdout=busy_log, stderr=subprocess.STDOUT, **own_group())
    failures, skips = [], set()
    try:
        print(f"stress_tests: stress-ng keeps {processors} processors busy", flush=True)
        print(f"stress_tests: {len(chosen)} tests, {args.copies} copies of each side by side",
              flush=True)
        for number in range(1, args.rounds + 1):
            if args.rounds > 1:
                print(f"stress_tests: round {number} of {args.rounds}", flush=True)
            side_by_side(chosen, args.copies, os.path.join(out, f"round-{number}"),
                         failures, skips)
        if not args.only and args.suite_runs > 0:
            what = f"the tests labelled {args.label}" if args.label else "the whole suite"
            print(f"stress_tests: {what} {args.suite_runs} times, ctest -j {args.jobs}",
                  flush=True)
            whole_suite(build, args.suite_runs, args.jobs, args.label, out, failures)
    finally:
        os.killpg(busy.pid, signal.SIGTERM)
        busy.wait()
        busy_log.close()

    for name in sorted(skips):
        print(f"stress_tests: skipped itself here: {name}")
    if failures:
        print(f"stress_tests: {len(failures)} failures:")
        for failure in failures:
            print(f"  {failure}")
        return 1
    print("stress_tests: no failure")
    return 0


if __name__ == "__main__":
    sys.exit(main())
