#!/usr/bin/env python3
"""Renders a tmux screen capture to a PNG, as the terminal showed it.

The capture is the output of `tmux capture-pane -p -e` (text with SGR escape
sequences) of a pane of COLS x ROWS cells. The picture is the screen alone,
on the terminal's background with a narrow margin, with no window around it.
Every character is drawn in its own cell, so the columns line up exactly:
East Asian wide and full-width characters take two cells, as the terminal
gave them. Latin text is drawn in a monospaced font, Chinese in a CJK font;
ImageMagick's convert draws it all from MVG drawing primitives and writes an
8-bit palette PNG of a few colours.

    render_terminal.py --latin-font FILE --cjk-font FILE --out OUT.png
                       [--cols 80] [--rows 24] [--colours 32] CAPTURE[@COL,ROW]

@COL,ROW (counted from 0) draws the cursor as a block in that cell.
"""

import argparse
import re
import subprocess
import sys
import unicodedata

CELL_W, CELL_H = 9, 20      # pixels of one cell
FONT_SIZE = 15              # Latin; CJK glyphs get CJK_SIZE in two cells
CJK_SIZE = 16
BASELINE = 15               # from the top of a cell
PAD = 12                    # around the screen

CURSOR = "#c5c8c6"
WINDOW = "#1d1f21"          # the terminal's background
BACKGROUND = WINDOW
# The 16 colours of the palette, then the default foreground.
PALETTE = ["#1d1f21", "#cc6666", "#b5bd68", "#f0c674", "#81a2be", "#b294bb",
           "#8abeb7", "#c5c8c6", "#969896", "#de935f", "#b5bd68", "#f0c674",
           "#81a2be", "#b294bb", "#8abeb7", "#ffffff"]
FOREGROUND = "#c5c8c6"

SGR = re.compile(r"\x1b\[([0-9;]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[A-Za-z]|[()][A-Za-z0-9]|.)")


def cell_width(ch):
    if unicodedata.combining(ch):
        return 0
    return 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1


def colour_256(n):
    if n < 16:
        return PALETTE[n]
    if n < 232:
        n -= 16
        levels = [0, 95, 135, 175, 215, 255]
        return "#%02x%02x%02x" % (levels[n // 36], levels[n // 6 % 6], levels[n % 6])
    grey = 8 + 10 * (n - 232)
    return "#%02x%02x%02x" % (grey, grey, grey)


class Style:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None
        self.bg = None
        self.bold = False
        self.reverse = False

    def apply(self, params):
        codes = [int(p) if p else 0 for p in params.split(";")] if params else [0]
        i = 0
        while i < len(codes):
            c = codes[i]
            if c == 0:
                self.reset()
            elif c == 1:
                self.bold = True
            elif c == 22:
                self.bold = False
            elif c == 7:
                self.reverse = True
            elif c == 27:
                self.reverse = False
            elif 30 <= c <= 37:
                self.fg = PALETTE[c - 30]
            elif 90 <= c <= 97:
                self.fg = PALETTE[c - 90 + 8]
            elif c == 39:
                self.fg = None
            elif 40 <= c <= 47:
                self.bg = PALETTE[c - 40]
            elif 100 <= c <= 107:
                self.bg = PALETTE[c - 100 + 8]
            elif c == 49:
                self.bg = None
            elif c in (38, 48) and i + 1 < len(codes):
                if codes[i + 1] == 5 and i + 2 < len(codes):
                    colour = colour_256(codes[i + 2])
                    i += 2
                elif codes[i + 1] == 2 and i + 4 < len(codes):
                    colour = "#%02x%02x%02x" % tuple(codes[i + 2:i + 5])
                    i += 4
                else:
                    colour = None
                if c == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            i += 1

    def colours(self):
        fg = self.fg or FOREGROUND
        bg = self.bg
        if self.reverse:
            fg, bg = (bg or WINDOW), fg
        return fg, bg


def parse_capture(text, cols, rows):
    """Returns rows of cells: (column, char, width, fg, bg, bold)."""
    style = Style()
    screen = []
    for line in text.split("\n")[:rows]:
        cells = []
        col = 0
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                style.apply(m.group(1))
                pos = m.end()
                continue
            m = OTHER_ESCAPE.match(line, pos) if line[pos] == "\x1b" else None
            if m:
                pos = m.end()
                continue
            ch = line[pos]
            pos += 1
            w = cell_width(ch)
            if w == 0 or col + w > cols:
                continue
            fg, bg = style.colours()
            cells.append((col, ch, w, fg, bg, style.bold))
            col += w
        screen.append(cells)
    while len(screen) < rows:
        screen.append([])
    return screen


def mvg_text(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("%", "%%") + '"'


def render(screen, cursor, cols, rows, latin_font, cjk_font, colours, out):
    width, height = cols * CELL_W + 2 * PAD, rows * CELL_H + 2 * PAD
    # Each entry is drawn by itself: a -draw argument holds many entries, and
    # the drawing state does not carry from one -draw to the next.
    entries = []
    sx, sy = PAD, PAD
    if cursor:
        col, row = cursor
        entries.append(
            f"fill '{CURSOR}' rectangle {sx + col * CELL_W},{sy + row * CELL_H + 1} "
            f"{sx + (col + 1) * CELL_W - 1},{sy + (row + 1) * CELL_H - 2}")
    for r, cells in enumerate(screen):
        for col, ch, w, fg, bg, bold in cells:
            if bg:
                entries.append(
                    f"fill '{bg}' rectangle {sx + col * CELL_W},{sy + r * CELL_H} "
                    f"{sx + (col + w) * CELL_W - 1},{sy + (r + 1) * CELL_H - 1}")
    for r, cells in enumerate(screen):
        for col, ch, w, fg, bg, bold in cells:
            if ch == " ":
                continue
            wide = w == 2
            cx = sx + col * CELL_W + w * CELL_W / 2
            entries.append(
                f"font '{cjk_font if wide or not ch.isascii() else latin_font}' "
                f"font-size {CJK_SIZE if wide else FONT_SIZE} "
                f"font-weight {700 if bold else 400} fill '{fg}' "
                f"text-anchor middle "
                f"text {cx:.1f},{sy + r * CELL_H + BASELINE} {mvg_text(ch)}")

    # Command-line arguments are limited in length (128 kB each on Linux), and
    # this ImageMagick may not read drawings from files: many -draw options.
    draws = []
    chunk = []
    size = 0
    for entry in entries:
        if chunk and size + len(entry) > 60000:
            draws += ["-draw", "\n".join(chunk)]
            chunk, size = [], 0
        chunk.append(entry)
        size += len(entry) + 1
    if chunk:
        draws += ["-draw", "\n".join(chunk)]
    # A palette of a few colours, without dithering, keeps the file small
    # and the glyphs' edges clean.
    subprocess.run(["convert", "-size", f"{width}x{height}", f"xc:{BACKGROUND}",
                    "-stroke", "none", *draws, "-dither", "None",
                    "-colors", str(colours), "-strip",
                    "-define", "png:exclude-chunks=date,time", f"PNG8:{out}"],
                   check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--latin-font", required=True)
    parser.add_argument("--cjk-font", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--cols", type=int, default=80)
    parser.add_argument("--rows", type=int, default=24)
    parser.add_argument("--colours", type=int, default=32,
                        help="the size of the PNG's palette (at most 256)")
    parser.add_argument("capture", metavar="CAPTURE[@COL,ROW]")
    args = parser.parse_args()
    if not 2 <= args.colours <= 256:
        parser.error("--colours must be from 2 to 256")
    path, cursor = args.capture, None
    m = re.fullmatch(r"(.*)@(\d+),(\d+)", path)
    if m:
        path, cursor = m.group(1), (int(m.group(2)), int(m.group(3)))
    with open(path, encoding="utf-8", errors="replace") as f:
        screen = parse_capture(f.read(), args.cols, args.rows)
    render(screen, cursor, args.cols, args.rows, args.latin_font, args.cjk_font,
           args.colours, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
