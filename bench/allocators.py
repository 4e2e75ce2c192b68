#!/usr/bin/env python3
"""Times load + save of a large catalogue with each memory allocator.

The program is run as the bench target runs it (a fresh process, the
dialogue "DATA, 4, OUT" piped to standard input, GNU time for the peak
resident set), once with each allocator, --repeat times:

  tavrik                the program as built (--program), with the
                        allocator it links (mimalloc, with the program's
                        operator new on it); every --also build the same
                        way, such as one of an earlier commit
  ..., ulimit -v N GiB  the same under an address-space limit (RLIMIT_AS,
                        --limit-gib), as `ulimit -v` sets it
  glibc                 the program with the C++ library's operator new and
                        glibc's malloc (--malloc-program, the bench target
                        tavrik_malloc_new, built from the same sources
                        without any allocator of its own)
  mimalloc, jemalloc    that program with Debian's libmimalloc or
                        libjemalloc preloaded (LD_PRELOAD), which replaces
                        malloc and with it every operator new

Every run must exit 0 with nothing on standard error and save the data file
byte for byte. The figures are the median and the best wall time, the
median user + system time and the median peak RSS, on every processor the
process may run on and on one (taskset -c 0). --order turns (the default)
runs the allocators one after the other, so that every run follows another
allocator's process, which has just given its memory back; --order blocks
runs all the runs of one allocator in a row.

    allocators.py --program build/tavrik --malloc-program build/bench/tavrik_malloc_new
                  [--also LABEL=PATH] [--records 1000000] [--repeat 7]
                  [--order turns|blocks] [--limit-gib 8] [--json out.json]

GNU time and the runtime libraries (libmimalloc2.0, libjemalloc2) are
installed by scripts/setup.sh bench; without GNU time the script stops, and
an allocator whose library is missing is left out of the table.
"""

import argparse
import datetime
import json
import os
import platform
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate_catalogue  # noqa: E402
import run_benchmarks  # noqa: E402

PRELOADS = [
    ("mimalloc", "libmimalloc.so.2", "libmimalloc2.0"),
    ("jemalloc", "libjemalloc.so.2", "libjemalloc2"),
]


def find_library(soname):
    """The path of a shared library the dynamic linker knows, or None."""
    try:
        out = subprocess.run(["ldconfig", "-p"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, check=False).stdout.decode()
    except OSError:
        return None
    for line in out.splitlines():
        name, _, path = line.strip().partition(" => ")
        if name.split(" ")[0] == soname and os.path.exists(path):
            return path
    return None


def limit_address_space(gib):
    def set_limit():
        limit = gib << 30
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    return set_limit


def run(option, data, out, stdout_path, env, one_processor):
    """One load + save with `option`; returns a run_benchmarks.Run and the
    problems found."""
    cmd = [run_benchmarks.GNU_TIME, "-f", "@@ %x %U %S %M"]
    if one_processor:
        cmd = ["taskset", "-c", "0"] + cmd
    cmd.append(option["program"])
    run_env = dict(env)
    if option.get("preload"):
        run_env["LD_PRELOAD"] = option["preload"]
    if os.path.exists(out):
        os.remove(out)
    with open(stdout_path, "wb") as screen:
        t0 = time.perf_counter()
        proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=screen,
                                stderr=subprocess.PIPE, env=run_env,
                                preexec_fn=option.get("preexec"))
        _, err = proc.communicate(("%s\n4\n%s\n" % (data, out)).encode("gbk"))
        wall = time.perf_counter() - t0
    text = err.decode("latin-1")
    lines = [l for l in text.splitlines() if l.startswith("@@ ")]
    problems = []
    if not lines or "Command terminated by signal" in text:
        problems.append("no clean exit: %r" % text[-300:])
        return None, problems
    fields = lines[-1].split()
    result = run_benchmarks.Run(int(fields[1]), wall, float(fields[2]), float(fields[3]),
                                int(fields[4]))
    other = "\n".join(l for l in text.splitlines() if not l.startswith("@@ ")).strip()
    if result.status != 0:
        problems.append("exit status %d" % result.status)
    if other:
        problems.append("standard error: %r" % other[-300:])
    if not os.path.exists(out) or not run_benchmarks.files_equal(out, data):
        problems.append("the saved file differs from the data file")
    return result, problems


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", required=True, help="tavrik, with the allocator it ships with")
    ap.add_argument("--label", default="tavrik (mimalloc linked)",
                    help="its name in the table")
    ap.add_argument("--also", action="append", default=[], metavar="LABEL=PATH",
                    help="another build of the program to time the same way, such as one "
                         "of an earlier commit")
    ap.add_argument("--malloc-program", required=True,
                    help="tavrik_malloc_new, with the C++ library's operator new")
    ap.add_argument("--records", type=int, default=1000000)
    ap.add_argument("--repeat", type=int, default=7)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--limit-gib", type=int, default=8,
                    help="the address-space limit of the ulimit row (default %(default)s)")
    ap.add_argument("--order", choices=("turns", "blocks"), default="turns",
                    help="the allocators' runs in turns (the default) or each in a block")
    ap.add_argument("--json", help="also write the figures to this file")
    args = ap.parse_args(argv)
    if not os.access(run_benchmarks.GNU_TIME, os.X_OK):
        sys.exit("GNU time (%s) is missing: run scripts/setup.sh bench" % run_benchmarks.GNU_TIME)

    # The programs with their own allocator, each also under the limit.
    own = [(args.label, args.program)]
    for also in args.also:
        label, sep, path = also.partition("=")
        if not sep or not path:
            ap.error("--also takes LABEL=PATH: %r" % also)
        own.append((label, path))
    options = []
    for label, path in own:
        if not os.access(path, os.X_OK):
            ap.error("not an executable: %s" % path)
        options.append({"name": label, "program": os.path.abspath(path)})
        options.append({"name": "%s, ulimit -v %d GiB" % (label, args.limit_gib),
                        "program": os.path.abspath(path),
                        "preexec": limit_address_space(args.limit_gib)})
    options.append({"name": "glibc", "program": os.path.abspath(args.malloc_program)})
    for name, soname, pkg in PRELOADS:
        path = find_library(soname)
        if path is None:
            print("%s (%s) not found: left out (scripts/setup.sh bench installs it)"
                  % (name, pkg))
            continue
        options.append({"name": name, "program": os.path.abspath(args.malloc_program),
                        "preload": path})

    env = dict(os.environ)
    for name in ("LC_ALL", "LC_CTYPE", "LANG", "LD_PRELOAD"):
        env.pop(name, None)
    env["LC_ALL"] = "C"

    print("date: %s" % datetime.date.today().isoformat())
    print("machine: %s, %d processors, %s" % (platform.machine(), os.cpu_count() or 0,
                                              platform.platform()))
    work = tempfile.mkdtemp(prefix="tavrik-allocators-")
    failures = []
    results = []
    try:
        data = os.path.join(work, "catalogue.txt")
        info = generate_catalogue.generate(args.records, data, args.seed)
        print("data file: %d records, %.1f MB; load + save, %d runs of each, in %s"
              % (args.records, info["bytes"] / 1e6, args.repeat, args.order))
        out = os.path.join(work, "saved.txt")
        screen = os.path.join(work, "screen.txt")
        for one_processor in (False, True):
            where = "one processor (taskset -c 0)" if one_processor else "every processor"
            runs = {o["name"]: [] for o in options}
            # In turns: one run of each allocator after the other, so that
            # every run follows another allocator's process; in blocks: all
            # the runs of one allocator in a row. The first run of each is
            # not counted (it warms the page cache).
            if args.order == "turns":
                order = [(rep, o) for rep in range(args.repeat + 1) for o in options]
            else:
                order = [(rep, o) for o in options for rep in range(args.repeat + 1)]
            for rep, option in order:
                result, problems = run(option, data, out, screen, env, one_processor)
                failures += ["%s, %s, run %d: %s" % (option["name"], where, rep, p)
                             for p in problems]
                if result is not None and rep > 0:
                    runs[option["name"]].append(result)
            print()
            print(where)
            print("  %-28s %9s %9s %10s %10s" % ("allocator", "median", "best", "user+sys",
                                                 "peak RSS"))
            for option in options:
                rs = runs[option["name"]]
                if not rs:
                    continue
                res = {
                    "allocator": option["name"], "one_processor": one_processor,
                    "wall_s": statistics.median(r.wall for r in rs),
                    "wall_min_s": min(r.wall for r in rs),
                    "cpu_s": statistics.median(r.user + r.sys for r in rs),
                    "rss_mib": statistics.median(r.rss_kib for r in rs) / 1024.0,
                    "runs": len(rs), "order": args.order,
                }
                results.append(res)
                print("  %-28s %7.3f s %7.3f s %8.3f s %6.1f MiB" % (
                    option["name"], res["wall_s"], res["wall_min_s"], res["cpu_s"],
                    res["rss_mib"]), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"date": datetime.date.today().isoformat(), "records": args.records,
                       "repeat": args.repeat, "results": results}, f, indent=2)
    print()
    if failures:
        print("FAILED checks:")
        for f in failures:
            print("  " + f)
        return 1
    print("every run exited 0 and saved the data file byte for byte")
    return 0


if __name__ == "__main__":
    sys.exit(main())
