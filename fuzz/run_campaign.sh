#!/usr/bin/env bash
# Runs a fuzzing campaign on whole runs of the program: builds the AFL++
# target with AddressSanitizer and UndefinedBehaviorSanitizer, and a second
# time (in DIR-plain) with UndefinedBehaviorSanitizer alone, on the memory
# allocator that the program ships with; seeds them from the dialogue
# fixtures and the regressions, fuzzes for the given time and prints the
# figures. Exits 1 when the campaign found a crash or a hang; each such input
# is then shown (its first bytes, and how a replay of it ends on both builds)
# and kept in OUT/*/crashes and OUT/*/hangs, and
#   build-fuzz/fuzz/tavrik_fuzz_replay INPUT
# (or the same tool of any build) replays one. Once fixed, copy it into
# fuzz/regressions/ so that the regular tests replay it for ever.
#
#   fuzz/run_campaign.sh [--seconds N] [--jobs J] [--build DIR] [--out DIR]
#
# --jobs starts one main and J-1 secondary fuzzers, sharing their findings;
# with two or more, the last secondary fuzzes the second build.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=3600
jobs=1
build=build-fuzz
out=fuzz-out
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done

if ! command -v afl-fuzz >/dev/null || [ ! -f /usr/lib/afl/afl-compiler-rt.o ]; then
  echo "$0: AFL++ is not installed: run scripts/setup.sh fuzz" >&2
  exit 1
fi

# The two builds are the presets fuzz and fuzz-ubsan (CMakePresets.json), in
# the folders given here. The build takes its parallelism from
# CMAKE_BUILD_PARALLEL_LEVEL, and is given every processor without it.
parallel=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$parallel" --target tavrik_fuzz tavrik_fuzz_replay
# AddressSanitizer brings an allocator of its own; this build keeps the
# program's (cmake/allocator.cmake).
plain="$build-plain"
cmake --preset fuzz-ubsan -B "$plain" >/dev/null
cmake --build "$plain" -j"$parallel" --target tavrik_fuzz tavrik_fuzz_replay

rm -rf "$out"
mkdir -p "$out/seeds" "$out/scratch"
python3 fuzz/make_seeds.py "$out/seeds"
find fuzz/regressions -type f ! -name '.*' -exec cp {} "$out/seeds/" \;
# Runs write their files here; a folder in memory keeps that fast.
scratch="$out/scratch"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then scratch=$(mktemp -d /dev/shm/tavrik-fuzz.XXXXXX); fi

export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_TRY_AFFINITY=1
export AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1
# A run that takes longer than -t (2 s) is run once more with 30 s before it
# counts as a hang: on a machine that other work keeps busy, a run of a few
# milliseconds can miss the 2 s now and then, and an endless loop misses
# both. (An endless loop over the input is also a crash: whole_run.cc bounds
# the reads of standard input.)
export AFL_HANG_TMOUT=30000
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export TAVRIK_FUZZ_SCRATCH="$scratch"

echo "== the seeds replayed, under both sanitizers and on the program's allocator"
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 TMPDIR="$scratch" \
  "$build/fuzz/tavrik_fuzz_replay" "$out/seeds"
TMPDIR="$scratch" "$plain/fuzz/tavrik_fuzz_replay" "$out/seeds"

echo "== fuzzing for $seconds s with $jobs fuzzers"
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1

pids=()
for ((i = 0; i < jobs; i++)); do
  if [ "$i" -eq 0 ]; then role=(-M main); else role=(-S "secondary$i"); fi
  target="$build/tavrik_fuzz"
  if [ "$i" -gt 0 ] && [ "$i" -eq $((jobs - 1)) ]; then
    role=(-S "plain$i")
    target="$plain/tavrik_fuzz"
  fi
  afl-fuzz "${role[@]}" -i "$out/seeds" -o "$out" -m none -t 2000 -V "$seconds" \
    -- "$target" >"$out/afl-$i.log" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
rm -rf "$scratch"

found=0
for stats in "$out"/*/fuzzer_stats; do
  [ -f "$stats" ] || continue
  name=$(basename "$(dirname "$stats")")
  get() { awk -F' *: *' -v k="$1" '$1 == k { print $2 }' "$stats"; }
  echo "$name: $(get execs_done) executions in $(get run_time) s ($(get execs_per_sec)/s)," \
       "corpus $(get corpus_count), edges $(get edges_found) of $(get total_edges)" \
       "($(get bitmap_cvg)), crashes $(get saved_crashes), hangs $(get saved_hangs)," \
       "stability $(get stability)"
  found=$((found + $(get saved_crashes) + $(get saved_hangs)))
done
if [ "$status" -ne 0 ]; then
  echo "afl-fuzz failed (status $status); see $out/afl-*.log" >&2
  tail -20 "$out"/afl-0.log >&2
  exit 1
fi
# Each finding is shown, so that the log alone tells what it was.
show_finding() {
  echo "-- $1 ($(wc -c <"$1") bytes), its first bytes:"
  head -c 512 "$1" | od -An -c | head -20
  for replay in "$build/fuzz/tavrik_fuzz_replay" "$plain/fuzz/tavrik_fuzz_replay"; do
    start=$(date +%s%N)
    rc=0
    ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 timeout 40 "$replay" "$1" >/dev/null 2>"$out/replay.err" || rc=$?
    echo "   replayed by $replay: status $rc after $((($(date +%s%N) - start) / 1000000)) ms"
    tail -5 "$out/replay.err" | sed 's/^/     /'
  done
}
if [ "$found" -ne 0 ]; then
  shown=0
  for finding in "$out"/*/crashes/id* "$out"/*/hangs/id*; do
    [ -f "$finding" ] && [ "$shown" -lt 5 ] || continue
    show_finding "$finding"
    shown=$((shown + 1))
  done
  echo "the campaign found $found crashes or hangs: see $out/*/crashes and $out/*/hangs" >&2
  exit 1
fi
echo "no crash, hang or sanitizer finding"
