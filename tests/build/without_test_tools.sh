#!/usr/bin/env bash
# Configures and builds the project with GoogleTest and Python 3 hidden from
# CMake, as on a machine that has only what building needs, and checks that
# the configure says in one line that the tests are left out, that the
# program and its manual page (with the version and the sample catalogue's
# folder filled in) are built, and that no test is defined.
#
#   tests/build/without_test_tools.sh SOURCE BUILD GENERATOR C_COMPILER CXX_COMPILER
#
# BUILD is made afresh. Exits 0 when every check passed, 1 otherwise.
set -uo pipefail
[ $# -eq 5 ] || { echo "usage: $0 SOURCE BUILD GENERATOR C_COMPILER CXX_COMPILER" >&2; exit 2; }
source_dir=$1 build=$2 generator=$3 cc=$4 cxx=$5

failed=0
fail() { failed=1; echo "FAIL: $*"; }

rm -rf "$build"
if ! cmake -S "$source_dir" -B "$build" -G "$generator" \
     -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
     -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE \
     -DCMAKE_DISABLE_FIND_PACKAGE_Python3=TRUE >"$build.configure.log" 2>&1; then
  cat "$build.configure.log"
  echo "FAIL: the configure failed"
  exit 1
fi
notes=$(grep -ciE 'left out|could not find|python|gtest|googletest' "$build.configure.log")
[ "$notes" = 1 ] || { fail "the configure says $notes things about what is missing, not one:"; cat "$build.configure.log"; }
grep -qx -- '-- Tests left out: no GoogleTest (libgtest-dev) and Python 3 (python3); scripts/setup.sh test installs what they need' \
  "$build.configure.log" || { fail "no line saying that the tests are left out:"; cat "$build.configure.log"; }

if ! cmake --build "$build" -j4 >"$build.build.log" 2>&1; then
  tail -40 "$build.build.log"
  echo "FAIL: the build failed"
  exit 1
fi
if grep -n 'warning:' "$build.build.log"; then fail "the build warns"; fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$("$build/tavrik" --version 2>&1)" = "tavrik $version" ] ||
  fail "the built program does not answer --version with 'tavrik $version'"
page="$build/packaging/tavrik.1"
if [ -f "$page" ]; then
  grep -q "^\.TH TAVRIK 1 .* \"Tavrik $version\" " "$page" ||
    fail "the manual page does not name version $version"
  grep -n '@[A-Z_]*@' "$page" && fail "the manual page has placeholders left"
  docdir=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")/share/doc/tavrik
  grep -qF "$docdir/catalogue.txt" "$page" ||
    fail "the manual page does not name $docdir/catalogue.txt"
else
  fail "the build wrote no manual page $page"
fi
[ -e "$build/tavrik_unit_tests" ] && fail "the unit tests were built"
tests=$(ctest --test-dir "$build" -N 2>&1 | sed -n 's/^Total Tests: //p')
[ "$tests" = 0 ] || fail "ctest lists ${tests:-no count of} tests, not 0"

rm -rf "$build" "$build.configure.log" "$build.build.log"
[ "$failed" = 0 ] && echo "ok: the program and its manual page built without GoogleTest and Python 3"
exit "$failed"
