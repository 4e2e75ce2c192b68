#!/usr/bin/env bash
# Checks what a built tree installs: the install rules, the man page and the
# Debian package.
#
#   packaging/check_install.sh [--no-deb] [--install-deb] BUILD
#
# BUILD is a configured and built tree; nothing is configured or built here
# (cpack only packs what is built). The script
#   1. installs BUILD into a scratch prefix with `cmake --install` and checks
#      that exactly the expected files are there, with the right contents,
#      and that the installed program runs a short dialogue (loading the
#      installed sample catalogue and saving it), also with the catalogue
#      named on the command line, and answers --version;
#   2. lints the installed man page (groff -ww, man --warnings as Debian's
#      checks run it, mandoc -T lint) and checks
#      that it renders its Chinese texts at a UTF-8 terminal, and that the
#      page the build wrote into BUILD is the same for the configured prefix;
#   3. unless --no-deb: builds the Debian package with `cpack -G DEB` in BUILD
#      and checks its control fields and its contents (dpkg-deb -f, -c, -x);
#   4. with --install-deb: installs that package with apt-get, checks
#      `dpkg -L` and the installed files, runs the installed program, removes
#      the package with --purge and checks that none of its files is left.
#      This changes the machine (as root), so it happens only when asked, and
#      not at all when a tavrik package is installed already.
# What the checks need (groff, man, mandoc, file, and dpkg-dev for the
# package) is installed by scripts/setup.sh package; when something is
# missing the script says so and stops.
# Exits 0 when every check passed, 1 otherwise.
set -uo pipefail

usage() {
  echo "usage: $0 [--no-deb] [--install-deb] BUILD" >&2
  exit 2
}

build_deb=1
install_deb=0
build=""
for arg in "$@"; do
  case "$arg" in
    --no-deb) build_deb=0 ;;
    --install-deb) install_deb=1 ;;
    -*) usage ;;
    *) [ -z "$build" ] || usage; build=$arg ;;
  esac
done
[ -n "$build" ] || usage
[ "$install_deb" = 0 ] || [ "$build_deb" = 1 ] || {
  echo "$0: --install-deb needs the package: drop --no-deb" >&2
  exit 2
}
[ -f "$build/CMakeCache.txt" ] || {
  echo "$0: $build is not a configured build tree" >&2
  exit 2
}
build=$(cd "$build" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
# check DESCRIPTION COMMAND...: runs the command, counts and reports it.
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

# --- tools -----------------------------------------------------------------
missing=()
for tool in groff man mandoc file; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ "$build_deb" = 1 ]; then
  command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-shlibdeps)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "$0: missing ${missing[*]}: run scripts/setup.sh package" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavrik-install.XXXXXX")
installed_by_us=0
cleanup() {
  if [ "$installed_by_us" = 1 ]; then
    apt-get remove --purge -y -q tavrik >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[ -n "$version" ] || { echo "$0: no package version in $build/CPackConfig.cmake" >&2; exit 1; }

# The first question of the program, in GBK and in UTF-8.
prompt_utf8='请輸入數據文件的名字：'
prompt_gbk=$(printf '%s' "$prompt_utf8" | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n')

# Lists the regular files and links under a folder, relative to it, sorted.
files_under() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); }

# same_list NAME EXPECTED ACTUAL: the two newline-separated lists are equal.
same_list() {
  if [ "$2" = "$3" ]; then return 0; fi
  echo "  $1: expected"
  printf '%s\n' "$2" | sed 's/^/    /'
  echo "  got"
  printf '%s\n' "$3" | sed 's/^/    /'
  return 1
}

# run_dialogue BINARY CATALOGUE: in a folder of its own, loads CATALOGUE and
# saves it as saved.txt, then loads saved.txt and saves it as again.txt, at a
# GBK console; then the same first run with CATALOGUE on the command line,
# and at a UTF-8 console. Checks the exit statuses, the first question in
# each encoding, that the save kept every record and reads back to the same
# bytes, and that naming the file on the command line changes nothing but
# the question.
run_dialogue() {
  local bin=$1 catalogue=$2 dir
  dir=$(mktemp -d "$scratch/run.XXXXXX")
  (
    cd "$dir" || exit 1
    printf '%s\n4\nsaved.txt\n' "$catalogue" | LC_ALL=C "$bin" >out1 2>err1 || {
      echo "  first run: exit $?"; exit 1; }
    printf 'saved.txt\n4\nagain.txt\n' | LC_ALL=C "$bin" >out2 2>err2 || {
      echo "  second run: exit $?"; exit 1; }
    printf '4\nargs.txt\n' | LC_ALL=C "$bin" "$catalogue" >out3 2>err3 || {
      echo "  run with the catalogue as argument: exit $?"; exit 1; }
    printf '%s\n4\nutf8.txt\n' "$catalogue" | LC_ALL=C.UTF-8 "$bin" >out4 2>err4 || {
      echo "  UTF-8 run: exit $?"; exit 1; }
    [ "$(head -c ${#prompt_gbk} <(od -An -tx1 out1 | tr -d ' \n'))" = "$prompt_gbk" ] || {
      echo "  the first question is not the GBK text"; exit 1; }
    [ "$(head -c "$(printf '%s' "$prompt_utf8" | wc -c)" out4)" = "$prompt_utf8" ] || {
      echo "  the first question is not the UTF-8 text at a UTF-8 console"; exit 1; }
    local want got
    want=$(grep -c -E '^(BOOK|PAINTING|VIDEO)' "$catalogue")
    got=$(grep -c -E '^(BOOK|PAINTING|VIDEO)' saved.txt)
    [ "$want" -gt 0 ] && [ "$want" = "$got" ] || {
      echo "  $want records loaded, $got saved"; exit 1; }
    cmp -s saved.txt again.txt || { echo "  the saved file does not read back to itself"; exit 1; }
    tail -c +$((${#prompt_gbk} / 2 + 1)) out1 | cmp -s - out3 && cmp -s saved.txt args.txt || {
      echo "  the catalogue named on the command line changed the run"; exit 1; }
    cmp -s saved.txt utf8.txt || { echo "  the UTF-8 console saved other bytes"; exit 1; }
    [ ! -s err1 ] && [ ! -s err2 ] && [ ! -s err3 ] && [ ! -s err4 ] || {
      echo "  something on standard error:"; cat err1 err2 err3 err4; exit 1; }
  )
}

# lint_man PAGE: every lint that is installed is silent and content. PAGE
# may be gzipped.
lint_man() {
  local page=$1 plain="$scratch/lint.1" out rc=0
  case "$page" in
    *.gz) gzip -dc "$page" >"$plain" ;;
    *) cp "$page" "$plain" ;;
  esac
  out=$(groff -ww -z -man -Tutf8 "$plain" 2>&1) || rc=1
  [ -z "$out" ] || { echo "  groff -ww -z -man -Tutf8:"; echo "$out"; rc=1; }
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$plain" 2>&1 >/dev/null) || rc=1
  [ -z "$out" ] || { echo "  man --warnings:"; echo "$out"; rc=1; }
  out=$(mandoc -T lint "$plain" 2>&1) || rc=1
  [ -z "$out" ] || { echo "  mandoc -T lint:"; echo "$out"; rc=1; }
  return $rc
}

# renders_man PAGE: `man -l` at a UTF-8 terminal shows every usual section
# and the program's Chinese texts.
renders_man() {
  local text section
  text=$(LC_ALL=C.UTF-8 MANWIDTH=100 man -l "$1" 2>&1) || { echo "  man -l failed"; return 1; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES; do
    grep -q "^$section\$" <<<"$text" || { echo "  no section $section"; return 1; }
  done
  for phrase in "$prompt_utf8" '3.顯示滿足搜索條件的物品；' '2>3<' '--more--' \
                'LC_ALL=C' '紅樓夢' '--version' 4294967291; do
    grep -qF -- "$phrase" <<<"$text" || { echo "  does not show $phrase"; return 1; }
  done
}

# mentions FILE TEXT: FILE holds TEXT.
mentions() { grep -qF -- "$2" "$1" || { echo "  $1 does not mention $2"; return 1; }; }
no_placeholder() { ! grep -n '@[A-Z_]*@' "$1"; }
is_program() { [ -x "$1" ] && file -b "$1" | grep -q '^ELF .*executable'; }
is_stripped() { file -b "$1" | grep -q ', stripped'; }

# --- 1. cmake --install into a scratch prefix --------------------------------
echo "== cmake --install $build --prefix <scratch>"
prefix="$scratch/prefix"
if cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  ok "cmake --install"
else
  fail "cmake --install"; cat "$scratch/install.log"
fi
docdir="$prefix/share/doc/tavrik"
man_page="$prefix/share/man/man1/tavrik.1"
check "exactly the expected files are installed" same_list "installed files" \
  "$(printf '%s\n' bin/tavrik share/doc/tavrik/README.md share/doc/tavrik/catalogue.txt \
       share/doc/tavrik/copyright share/man/man1/tavrik.1 | LC_ALL=C sort)" \
  "$(files_under "$prefix")"
check "bin/tavrik is an executable program" is_program "$prefix/bin/tavrik"
check "the README is the project's" cmp "$source_dir/README.md" "$docdir/README.md"
check "the sample catalogue is the project's" \
  cmp "$source_dir/examples/catalogue.txt" "$docdir/catalogue.txt"
check "the copyright file" mentions "$docdir/copyright" "Copyright the Tavrik developers"
check "the man page has every placeholder filled in" no_placeholder "$man_page"
check "the man page names the installed sample catalogue" \
  mentions "$man_page" "$docdir/catalogue.txt"
check "the man page names the package version" mentions "$man_page" "Tavrik $version"
check "the installed program runs a dialogue on the installed catalogue" \
  run_dialogue "$prefix/bin/tavrik" "$docdir/catalogue.txt"
check "the installed program's --version names the package version" \
  test "$("$prefix/bin/tavrik" --version)" = "tavrik $version"

# --- 2. the man page ------------------------------------------------------------
echo "== man page"
check "the man page lints clean" lint_man "$man_page"
check "man -l renders the man page with its Chinese texts" renders_man "$man_page"
# The build writes the page into its tree for the configured prefix; it is
# the installed one but for the sample catalogue's folder.
build_page="$build/packaging/tavrik.1"
configured_docdir=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")/share/doc/tavrik
same_but_folder() {
  [ -f "$build_page" ] || { echo "  no $build_page"; return 1; }
  sed "s|$configured_docdir|$docdir|g" "$build_page" | cmp -s - "$man_page" ||
    { echo "  $build_page is not the installed page with $configured_docdir"; return 1; }
}
check "the build tree's man page is the installed one, for the configured prefix" same_but_folder
check "man -l renders the build tree's man page" renders_man "$build_page"

# --- 3. the Debian package ----------------------------------------------------
if [ "$build_deb" = 1 ]; then
  echo "== cpack -G DEB"
  arch=$(dpkg --print-architecture)
  deb="$build/tavrik_${version}_${arch}.deb"
  rm -f "$deb"
  if (cd "$build" && cpack -G DEB) >"$scratch/cpack.log" 2>&1 && [ -f "$deb" ]; then
    ok "cpack -G DEB builds $(basename "$deb")"
  else
    fail "cpack -G DEB builds $(basename "$deb")"; cat "$scratch/cpack.log"
  fi

  field() { dpkg-deb -f "$deb" "$1" 2>/dev/null; }
  fields_ok() {
    local rc=0 name
    [ "$(field Package)" = tavrik ] || { echo "  Package: $(field Package)"; rc=1; }
    [ "$(field Version)" = "$version" ] || { echo "  Version: $(field Version)"; rc=1; }
    [ "$(field Architecture)" = "$arch" ] || { echo "  Architecture: $(field Architecture)"; rc=1; }
    for name in Maintainer Section Priority Description Installed-Size; do
      [ -n "$(field $name)" ] || { echo "  no $name"; rc=1; }
    done
    grep -q '<.*@.*>' <<<"$(field Maintainer)" || { echo "  Maintainer has no address"; rc=1; }
    for name in libc6 libstdc++6; do
      field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qxF "$name" ||
        { echo "  Depends lacks $name: $(field Depends)"; rc=1; }
    done
    return $rc
  }
  check "the control fields (name, version, architecture, maintainer, dependencies)" fields_ok

  deb_files="usr/bin/tavrik
usr/share/doc/tavrik/README.md.gz
usr/share/doc/tavrik/catalogue.txt
usr/share/doc/tavrik/copyright
usr/share/man/man1/tavrik.1.gz"
  contents_ok() {
    local listing files rc=0
    listing=$(dpkg-deb -c "$deb") || return 1
    files=$(awk '$1 !~ /^d/ {print $NF}' <<<"$listing" | sed 's|^\./||' | LC_ALL=C sort)
    same_list "files in the package" "$deb_files" "$files" || rc=1
    if awk '$2 != "root/root"' <<<"$listing" | grep -q .; then
      echo "  not owned by root:"; awk '$2 != "root/root"' <<<"$listing"; rc=1
    fi
    grep -q '^-rwxr-xr-x .* \./usr/bin/tavrik$' <<<"$listing" || { echo "  bin/tavrik mode"; rc=1; }
    if awk '$1 ~ /^-/ && $NF != "./usr/bin/tavrik" && $1 != "-rw-r--r--"' <<<"$listing" | grep -q .; then
      echo "  files not 0644:"; awk '$1 ~ /^-/ && $1 != "-rw-r--r--"' <<<"$listing"; rc=1
    fi
    return $rc
  }
  check "dpkg-deb -c lists exactly the package's files, owned by root" contents_ok

  unpacked="$scratch/deb"
  dpkg-deb -x "$deb" "$unpacked" 2>/dev/null
  check "the packaged program is stripped" is_stripped "$unpacked/usr/bin/tavrik"
  readme_ok() { gzip -dc "$unpacked/usr/share/doc/tavrik/README.md.gz" | cmp -s - "$source_dir/README.md"; }
  check "the packaged README is the project's, gzipped" readme_ok
  gzip -dc "$unpacked/usr/share/man/man1/tavrik.1.gz" >"$scratch/deb-tavrik.1" 2>/dev/null
  check "the packaged man page names /usr/share/doc/tavrik/catalogue.txt" \
    mentions "$scratch/deb-tavrik.1" "/usr/share/doc/tavrik/catalogue.txt"
  check "the packaged man page lints clean" lint_man "$unpacked/usr/share/man/man1/tavrik.1.gz"
  check "the packaged program runs a dialogue" \
    run_dialogue "$unpacked/usr/bin/tavrik" "$unpacked/usr/share/doc/tavrik/catalogue.txt"
fi

# --- 4. installing and removing the package ---------------------------------------
if [ "$install_deb" = 1 ]; then
  echo "== apt-get install ./$(basename "$deb"), then apt-get remove --purge"
  if dpkg-query -W -f='${Status}' tavrik 2>/dev/null | grep -q ' installed$'; then
    fail "a tavrik package is installed already: not touching it"
  elif [ "$(id -u)" != 0 ]; then
    fail "--install-deb needs root"
  else
    export DEBIAN_FRONTEND=noninteractive
    if (cd "$build" && apt-get install -y -q "./$(basename "$deb")") >"$scratch/apt.log" 2>&1; then
      installed_by_us=1
      ok "apt-get install ./$(basename "$deb")"
    else
      fail "apt-get install ./$(basename "$deb")"; cat "$scratch/apt.log"
    fi
    listed=$(dpkg -L tavrik 2>/dev/null)
    listed_files() { while read -r p; do [ -d "$p" ] || echo "${p#/}"; done <<<"$listed" | LC_ALL=C sort; }
    check "dpkg -L tavrik lists the package's files" same_list "dpkg -L" "$deb_files" "$(listed_files)"
    all_there() { local p; for p in $(listed_files); do [ -f "/$p" ] || { echo "  /$p missing"; return 1; }; done; }
    check "every listed file is installed" all_there
    man_found() { [ "$(man -w tavrik 2>/dev/null)" = /usr/share/man/man1/tavrik.1.gz ]; }
    check "man -w tavrik finds the page" man_found
    check "tavrik on the PATH is the package's" test "$(command -v tavrik)" = /usr/bin/tavrik
    check "the installed package runs a dialogue" \
      run_dialogue /usr/bin/tavrik /usr/share/doc/tavrik/catalogue.txt

    if apt-get remove --purge -y -q tavrik >"$scratch/apt.log" 2>&1; then
      installed_by_us=0
      ok "apt-get remove --purge tavrik"
    else
      fail "apt-get remove --purge tavrik"; cat "$scratch/apt.log"
    fi
    # man-db's trigger adds pages to its index on install but does not purge
    # them on removal (mandb -p); its daily job does. Purge now, the way that
    # job does, so that the index forgets the page too.
    if command -v mandb >/dev/null; then
      if command -v runuser >/dev/null && id man >/dev/null 2>&1; then
        runuser -u man -- mandb -q >/dev/null 2>&1 || true
      else
        mandb -q >/dev/null 2>&1 || true
      fi
    fi
    nothing_left() {
      local p rc=0
      for p in $(listed_files) usr/share/doc/tavrik; do
        [ ! -e "/$p" ] || { echo "  /$p is left"; rc=1; }
      done
      if dpkg-query -W -f='${Status}' tavrik 2>/dev/null | grep -q .; then
        echo "  dpkg still knows tavrik: $(dpkg-query -W -f='${Status}' tavrik)"; rc=1
      fi
      ! man -w tavrik >/dev/null 2>&1 || { echo "  man still finds a page"; rc=1; }
      if command -v whatis >/dev/null && whatis tavrik >/dev/null 2>&1; then
        echo "  the manual index still lists tavrik"; rc=1
      fi
      return $rc
    }
    check "nothing of the package is left" nothing_left
  fi
fi

echo "check_install: $passed checks passed, $failed failed"
[ "$failed" = 0 ]
