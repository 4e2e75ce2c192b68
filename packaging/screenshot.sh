#!/usr/bin/env bash
# Makes the README's picture of tavrik at a UTF-8 terminal: the program runs
# in tmux (80 x 24, LC_ALL=C.UTF-8) on the sample catalogue named on its
# command line, a listing is captured with `tmux capture-pane -e`, and the
# screen is rendered, as it is and with no window around it, to an 8-bit
# palette PNG with ImageMagick (render_terminal.py), in DejaVu Sans Mono and
# WenQuanYi Micro Hei.
#
#   packaging/screenshot.sh [PROGRAM [OUT]]
#
# PROGRAM defaults to build/tavrik, OUT to docs/screenshot.png. What it needs
# (tmux, ImageMagick, fontconfig and the two fonts) is installed by
# scripts/setup.sh picture; when something is missing it says so and stops.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
program=$(realpath "${1:-$source_dir/build/tavrik}")
out=$(realpath -m "${2:-$source_dir/docs/screenshot.png}")
[ -x "$program" ] || { echo "$0: no program at $program: build it first" >&2; exit 1; }

font_file() {  # font_file FAMILY: the file of that family, if fontconfig has it
  local file
  file=$(fc-match -f '%{file}' "$1" 2>/dev/null) || return 1
  fc-query -f '%{family}\n' "$file" 2>/dev/null | grep -qF "$1" || return 1
  printf '%s' "$file"
}

missing=()
command -v tmux >/dev/null || missing+=(tmux)
# /usr/bin/convert is ImageMagick's; anything else named convert is not.
[ -x /usr/bin/convert ] || missing+=(imagemagick)
command -v fc-match >/dev/null || missing+=(fontconfig)
font_file "DejaVu Sans Mono" >/dev/null || missing+=(fonts-dejavu-core)
font_file "WenQuanYi Micro Hei" >/dev/null || missing+=(fonts-wqy-microhei)
if [ ${#missing[@]} -gt 0 ]; then
  echo "$0: missing ${missing[*]}: run scripts/setup.sh picture" >&2
  exit 1
fi
latin_font=$(font_file "DejaVu Sans Mono")
cjk_font=$(font_file "WenQuanYi Micro Hei")

work=$(mktemp -d "${TMPDIR:-/tmp}/tavrik-shot.XXXXXX")
socket="tavrik-shot-$$"
export LC_ALL=C.UTF-8
tmx() { tmux -u -L "$socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
  tmx kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cp "$source_dir/examples/catalogue.txt" "$work/catalogue.txt"
cat >"$work/tmux.conf" <<'EOF'
set -g status off
set -g default-terminal "screen-256color"
EOF

# wait_for TEXT: until the screen shows TEXT (or 20 s have gone).
wait_for() {
  local i
  for i in $(seq 200); do
    tmx capture-pane -p -t shot | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "$0: the screen never showed: $1" >&2
  tmx capture-pane -p -t shot >&2 || true
  exit 1
}
# wait_gone TEXT: until the screen no longer shows TEXT.
wait_gone() {
  local i
  for i in $(seq 200); do
    tmx capture-pane -p -t shot | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  echo "$0: the screen still shows: $1" >&2
  exit 1
}
type_line() { tmx send-keys -t shot -l -- "$1"; tmx send-keys -t shot Enter; }

tmx new-session -d -s shot -x 80 -y 24 -c "$work" \
  -e LC_ALL=C.UTF-8 -e LANG=C.UTF-8 "$program" catalogue.txt
wait_for "Tavrik\$"

# Command 3: books (1), the year (8) from 1950 to 1990, no second
# condition (1), sorted by year, the latest first (7>).
type_line 3
wait_for "請輸入你要搜索的哪類物品"
type_line 1
wait_for "9.增加搜索属性頁數"
type_line 8
wait_for "輸入出版年份"
type_line 1950-1990
wait_gone "輸入出版年份"
wait_for "9.增加搜索属性頁數"
type_line 1
wait_for "如输入"
type_line "7>"
wait_for "--more--"
tmx capture-pane -p -e -t shot >"$work/listing.txt"
listing_cursor=$(tmx display-message -p -t shot '#{cursor_x},#{cursor_y}')

# Leave the way a user would: end the listing, back to the menu, save.
type_line n
tmx send-keys -t shot Enter Enter
wait_for "4.退出"
type_line 4
wait_for "请输入你想保存到文件名"
type_line saved.txt
for i in $(seq 100); do
  tmx has-session -t shot 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/saved.txt" ] || { echo "$0: the run did not save" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
python3 "$source_dir/packaging/render_terminal.py" \
  --latin-font "$latin_font" --cjk-font "$cjk_font" --out "$out" \
  "$work/listing.txt@$listing_cursor"
echo "wrote $out"
