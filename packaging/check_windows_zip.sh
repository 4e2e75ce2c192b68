#!/usr/bin/env bash
# Checks the zip package of a Windows build.
#
#   packaging/check_windows_zip.sh BUILD
#
# BUILD is a configured and built Windows tree (cmake --preset windows). The
# script runs cpack there, then checks that tavrik-<version>-win64.zip holds
# tavrik.exe, catalogue.txt, README.md and tavrik.html, at its top level or
# all in one folder tavrik-<version>-win64/; that tavrik.exe is a PE32+
# executable for x86-64 that imports no DLL but the system's (no C++ runtime,
# libgcc or thread library beside it), and that its usage (--help) names
# tavrik.html; that catalogue.txt and README.md are the sources' own; and
# that tavrik.html is an HTML document of the manual, its Windows page: what
# Windows users meet (code pages, Ctrl-Z then Enter, Ctrl-C and a closed
# window, %USERPROFILE%\tavrik.save, the status 0xC000013A) and none of what
# the Linux page says in their place.
# Exits 0 when every check passed, 1 otherwise (2 for a wrong call).
set -uo pipefail

[ $# = 1 ] || { echo "usage: $0 BUILD" >&2; exit 2; }
build=$1
[ -f "$build/CMakeCache.txt" ] || { echo "$0: $build is not a configured build tree" >&2; exit 2; }
build=$(cd "$build" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok: $*"; }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
# report FILE STATUS WHAT: counts the OK and FAIL lines that a check wrote
# to FILE; a check that failed itself, or said nothing, is a failure.
report() {
  local verdict rest
  while read -r verdict rest; do
    case "$verdict" in
      OK) ok "$rest" ;;
      *) fail "$rest" ;;
    esac
  done <"$1"
  [ "$2" = 0 ] || fail "$3 ended with status $2"
  [ -s "$1" ] || fail "$3 said nothing"
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ] && [ "$passed" -gt 0 ]
  exit $?
}

objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$build/CMakeCache.txt")
case "$objdump" in
  *mingw32*) ;;
  *) objdump=$(command -v x86_64-w64-mingw32-objdump || true) ;;
esac
[ -n "$objdump" ] && [ -x "$objdump" ] || {
  fail "no x86_64-w64-mingw32-objdump to read the program's imports"
  finish
}
python=$(command -v python3 || true)
[ -n "$python" ] || { fail "no python3 to read the zip"; finish; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" 2>/dev/null)
[ -n "$version" ] || { fail "no package version in $build/CPackConfig.cmake"; finish; }
name="tavrik-$version-win64"
zip="$build/$name.zip"

# --- the package -------------------------------------------------------------
rm -f "$zip"
if (cd "$build" && cpack -G ZIP) >"$build/check_windows_zip.log" 2>&1; then
  ok "cpack ran in $build"
else
  fail "cpack failed:"
  cat "$build/check_windows_zip.log"
  finish
fi
[ -f "$zip" ] || { fail "cpack made no $name.zip"; ls "$build"/*.zip 2>/dev/null; finish; }
ok "cpack made $name.zip"

echo "--- $name.zip:"
"$python" - "$zip" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for info in z.infolist():
        print("%10d  %s" % (info.file_size, info.filename))
EOF
echo "---"

work=$(mktemp -d "${TMPDIR:-/tmp}/tavrik-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The members: every one at the top level, or every one in $name/, and the
# same folder for all; nothing outside it. The zip is unpacked with Python's
# zipfile, which refuses no name, so that a member named ../x is seen here.
"$python" - "$zip" "$name" "$work/files" >"$work/members.out" <<'EOF'
import os, sys, zipfile
zip_path, name, out = sys.argv[1:]
expected = ["tavrik.exe", "catalogue.txt", "README.md", "tavrik.html"]
with zipfile.ZipFile(zip_path) as z:
    files = [i.filename for i in z.infolist() if not i.is_dir()]
    bad = [f for f in files if f.startswith("/") or ".." in f.split("/")]
    if bad:
        print("FAIL members outside the package's folder: %s" % bad)
        sys.exit(0)
    for prefix in ("", name + "/"):
        if all(prefix + e in files for e in expected):
            break
    else:
        print("FAIL missing members: neither at the top level nor under %s/ are all of %s"
              % (name, expected))
        sys.exit(0)
    outside = [f for f in files if not f.startswith(prefix)]
    if outside:
        print("FAIL members outside %s: %s" % (prefix or "the top level", outside))
    print("OK every member is there, %s" % ("under " + prefix if prefix else "at the top level"))
    os.makedirs(out)
    for e in expected:
        with open(os.path.join(out, e), "wb") as f:
            f.write(z.read(prefix + e))
EOF
status=$?
report "$work/members.out" "$status" "the check of the zip's members"
[ -d "$work/files" ] || finish
files=$work/files

# --- the program ---------------------------------------------------------------
"$objdump" -f "$files/tavrik.exe" >"$work/exe.f" 2>&1
"$objdump" -p "$files/tavrik.exe" >"$work/exe.p" 2>&1
if grep -q 'file format pei-x86-64' "$work/exe.f" && grep -q '^Magic.*020b.*(PE32+)' "$work/exe.p"; then
  ok "tavrik.exe is a PE32+ executable for x86-64"
else
  fail "tavrik.exe is not a PE32+ executable for x86-64:"
  head -5 "$work/exe.f" "$work/exe.p"
fi
if grep -q '^Subsystem.*(Windows CUI)' "$work/exe.p"; then
  ok "tavrik.exe is a console program"
else
  fail "tavrik.exe is not a console program: $(grep '^Subsystem' "$work/exe.p")"
fi
dlls=$(sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p' "$work/exe.p" | tr -d '\r')
if [ -z "$dlls" ]; then
  fail "tavrik.exe lists no imported DLL at all (objdump -p read nothing)"
else
  foreign=()
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | ucrtbase.dll | user32.dll | shell32.dll | advapi32.dll | \
        ws2_32.dll | ntdll.dll | kernelbase.dll | bcrypt.dll | ole32.dll | oleaut32.dll | \
        shlwapi.dll | secur32.dll | crypt32.dll | iphlpapi.dll | userenv.dll | version.dll | \
        gdi32.dll | comdlg32.dll | rpcrt4.dll | psapi.dll | dbghelp.dll | winmm.dll | \
        api-ms-win-*.dll) ;;
      *) foreign+=("$dll") ;;
    esac
  done <<<"$dlls"
  if [ ${#foreign[@]} = 0 ]; then
    ok "tavrik.exe imports only system DLLs: $(echo $dlls)"
  else
    fail "tavrik.exe imports DLLs that Windows does not have: ${foreign[*]}"
  fi
fi

# The usage names the manual that the zip holds, in the program's GBK.
if "$python" - "$files/tavrik.exe" <<'EOF'
import sys
usage_end = "詳見 tavrik.html。\n".encode("gbk")
sys.exit(0 if usage_end in open(sys.argv[1], "rb").read() else 1)
EOF
then
  ok "tavrik.exe's usage names tavrik.html"
else
  fail "tavrik.exe's usage does not end in the sentence that names tavrik.html"
fi

# --- the texts -------------------------------------------------------------------
check_same() {  # check_same MEMBER SOURCE
  if cmp -s "$files/$1" "$2"; then ok "$1 is ${2#"$source_dir"/}"; else fail "$1 differs from $2"; fi
}
check_same catalogue.txt "$source_dir/examples/catalogue.txt"
check_same README.md "$source_dir/README.md"

# The manual: a whole HTML document, titled with the program's name, made
# from the man page (its NAME line, its sections, the sample catalogue beside
# the program and the first question are there), no placeholder left in it.
"$python" - "$files/tavrik.html" >"$work/html.out" <<'EOF'
import sys
from html.parser import HTMLParser
path = sys.argv[1]
raw = open(path, "rb").read()
try:
    text = raw.decode("utf-8")
except UnicodeDecodeError as e:
    print("FAIL tavrik.html is not UTF-8: %s" % e)
    sys.exit(0)

class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.stack, self.tags, self.title, self.body = [], set(), "", []
    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        self.stack.append(tag)
    def handle_endtag(self, tag):
        self.tags.add("/" + tag)
        if tag in self.stack:
            while self.stack.pop() != tag:
                pass
    def handle_data(self, data):
        if "title" in self.stack:
            self.title += data
        elif "body" in self.stack:
            self.body.append(data)

page = Page()
page.feed(text)
page.close()
body = " ".join(" ".join(page.body).split())
problems = []
# groff writes comments before the document type.
head = text.lstrip()
while head.startswith("<!--") and "-->" in head:
    head = head[head.index("-->") + 3:].lstrip()
if not head.lower().startswith(("<!doctype html", "<html")):
    problems.append("it does not start as an HTML document")
for tag in ("html", "head", "title", "body", "/body", "/html"):
    if tag not in page.tags:
        problems.append("no <%s>" % tag)
if "tavrik" not in page.title.lower():
    problems.append("its title %r does not name tavrik" % page.title)
# Dashes as the formatters write them.
plain = body.replace("\u2014", "-").replace("\u2013", "-").replace("\u2212", "-")
for words in ("tavrik - keep a small library", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS",
              "./catalogue.txt"):
    if words not in plain:
        problems.append("its text lacks %r" % words)
# The first question, in Chinese (groff's HTML puts spaces between the
# characters).
if "\u8bf7\u8f38\u5165\u6578\u64da" not in "".join(plain.split()):
    problems.append("its text lacks the first question in Chinese")
if "@VERSION@" in text or "@DOCDIR@" in text:
    problems.append("a placeholder of the man page is left in it")
# The Windows page: what Windows users meet, and not the Linux page's words
# for them, nor the marks of the two pages' lines.
for words in ("code page", "Ctrl-Z then Enter", "closing the console window",
              "%USERPROFILE%\\tavrik.save", "0xC000013A", "NUL", "tavrik < answers.txt"):
    if words not in plain:
        problems.append("its text lacks %r, which the Windows page says" % words)
for words in ("LC_ALL=C.UTF-8", "LC_CTYPE", "SIGTERM", "ulimit", "~/tavrik.save", "/dev/null",
              "O_TMPFILE", "128 + the signal", "iconv", "{linux", "{windows"):
    if words in plain or words in text:
        problems.append("it says %r, which only the Linux page says" % words)
if problems:
    for p in problems:
        print("FAIL tavrik.html: %s" % p)
else:
    print("OK tavrik.html is an HTML document of the manual, titled %r, %d bytes"
          % (page.title.strip(), len(raw)))
EOF
status=$?
report "$work/html.out" "$status" "the check of tavrik.html"

finish
