#!/usr/bin/env bash
# Installs, with Debian's apt-get, what building, testing or the other tools
# of tavrik need and the machine lacks; what is there already is left alone.
# This is the one place that installs packages: every other script names the
# mode to run here when something it needs is missing.
#
#   scripts/setup.sh build   the compiler, CMake, make and mimalloc: enough to
#                            build the program and its manual page
#   scripts/setup.sh test    all of that, and what the tests need: GoogleTest,
#                            Python 3, the manual page's checkers (groff, man,
#                            mandoc), file for the install tree's test, GNU
#                            time for the hostile files' memory, and tmux for
#                            the closed terminal's test
#   scripts/setup.sh stress  all of that for test, and stress-ng, which keeps
#                            every processor busy while scripts/stress_tests.py
#                            runs the tests side by side
#   scripts/setup.sh fuzz    all of that for build, AFL++ and Python 3, for
#                            fuzz/run_campaign.sh
#   scripts/setup.sh package all of that for build, and what
#                            packaging/check_install.sh needs: the manual
#                            page's checkers (groff, man, mandoc), file, and
#                            dpkg-dev to make the Debian package
#   scripts/setup.sh picture all of that for build, and what
#                            packaging/screenshot.sh needs: tmux, ImageMagick,
#                            fontconfig, DejaVu Sans Mono, WenQuanYi Micro
#                            Hei and Python 3
#   scripts/setup.sh bench   all of that for build, and what the benchmarks
#                            in bench/ need: Python 3, GNU time, recutils and
#                            sqlite3 (compare_peers.py), the mimalloc and
#                            jemalloc runtimes (allocators.py)
#   scripts/setup.sh windows what cross-building the Windows program and
#                            running its tests under wine need: MinGW-w64,
#                            wine, GoogleTest's sources, tmux, mandoc, unzip,
#                            GNU time
#
# Installing takes root: the script runs apt-get itself as root, and through
# sudo otherwise. Nothing is installed, and no root is needed, when nothing
# is missing. Exits 0 when everything is there, 1 when something could not be
# installed, 2 for a wrong use.
set -euo pipefail

usage() {
  echo "usage: $0 build|test|stress|fuzz|package|picture|bench|windows" >&2
  exit 2
}
[ $# -eq 1 ] || usage
case "$1" in
  build | test | stress | fuzz | package | picture | bench | windows) mode=$1 ;;
  *) usage ;;
esac

# Each needed package, with the command, the file or the shared library
# that shows it is there.
build_needs=(
  "g++ command:g++"
  "cmake command:cmake"
  "make command:make"
  "libmimalloc-dev file:/usr/include/mimalloc.h"
)
test_needs=(
  "libgtest-dev file:/usr/include/gtest/gtest.h"
  "python3 command:python3"
  "groff-base command:groff"
  "man-db command:man"
  "mandoc command:mandoc"
  "file command:file"
  "time file:/usr/bin/time"
  "tmux command:tmux"
)
stress_needs=(
  "stress-ng command:stress-ng"
)
fuzz_needs=(
  "python3 command:python3"
  "afl++ command:afl-fuzz"
  "afl++ file:/usr/lib/afl/afl-compiler-rt.o"
)
package_needs=(
  "groff-base command:groff"
  "man-db command:man"
  "mandoc command:mandoc"
  "file command:file"
  "dpkg-dev command:dpkg-shlibdeps"
)
picture_needs=(
  "python3 command:python3"
  "tmux command:tmux"
  "imagemagick file:/usr/bin/convert"
  "fontconfig command:fc-match"
  "fonts-dejavu-core file:/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
  "fonts-wqy-microhei file:/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
)
bench_needs=(
  "python3 command:python3"
  "time file:/usr/bin/time"
  "recutils command:recsel"
  "sqlite3 command:sqlite3"
  "libmimalloc2.0 library:libmimalloc.so.2"
  "libjemalloc2 library:libjemalloc.so.2"
)
windows_needs=(
  "cmake command:cmake"
  "make command:make"
  "python3 command:python3"
  "g++-mingw-w64-x86-64-posix command:x86_64-w64-mingw32-g++-posix"
  "wine file:/usr/bin/wine"
  "wine64 file:/usr/lib/wine/wine64"
  "googletest file:/usr/src/googletest/googletest/src/gtest-all.cc"
  "tmux command:tmux"
  "mandoc command:mandoc"
  "unzip command:unzip"
  "time file:/usr/bin/time"
)
case "$mode" in
  build) needs=("${build_needs[@]}") ;;
  test) needs=("${build_needs[@]}" "${test_needs[@]}") ;;
  stress) needs=("${build_needs[@]}" "${test_needs[@]}" "${stress_needs[@]}") ;;
  fuzz) needs=("${build_needs[@]}" "${fuzz_needs[@]}") ;;
  package) needs=("${build_needs[@]}" "${package_needs[@]}") ;;
  picture) needs=("${build_needs[@]}" "${picture_needs[@]}") ;;
  bench) needs=("${build_needs[@]}" "${bench_needs[@]}") ;;
  windows) needs=("${windows_needs[@]}") ;;
esac

present() {
  case "$1" in
    command:*) command -v "${1#command:}" >/dev/null 2>&1 ;;
    file:*) [ -e "${1#file:}" ] ;;
    library:*) ldconfig -p 2>/dev/null |
                 awk -v name="${1#library:}" '$1 == name { found = 1 } END { exit !found }' ;;
  esac
}

missing=()
for need in "${needs[@]}"; do
  read -r package sign <<<"$need"
  present "$sign" || case " ${missing[*]} " in
    *" $package "*) ;;
    *) missing+=("$package") ;;
  esac
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: everything for '$mode' is installed"
  exit 0
fi

if [ "$(id -u)" = 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup: missing Debian packages: ${missing[*]}; run this as root, or install them" >&2
  exit 1
fi
command -v apt-get >/dev/null 2>&1 || {
  echo "setup: missing packages (${missing[*]}) and no apt-get to install them with" >&2
  exit 1
}

echo "setup: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q ||
  { echo "setup: apt-get update failed" >&2; exit 1; }
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}" ||
  { echo "setup: apt-get could not install ${missing[*]}" >&2; exit 1; }

for need in "${needs[@]}"; do
  read -r package sign <<<"$need"
  present "$sign" || { echo "setup: $package is installed but ${sign#*:} is not there" >&2; exit 1; }
done
echo "setup: everything for '$mode' is installed"
