#!/usr/bin/env python3
"""`tavrik list` of the Windows program under wine at a real console.

The program (tavrik.exe) runs under wine64 in a tmux pane under
LC_ALL=C.UTF-8, as live_console.py runs it, in a scratch folder holding a
copy of the sample catalogue, once for each row of CASES, with Chinese in
its condition (the console's command line, read as wide characters). The
screen, read back with `tmux capture-pane` once the program has ended, must
show what the row expects from its first line on (the lines scrolled off the
top included), and the status must be 0:
  - text: the books whose title holds 紅, numbered from 1 and as the
    dialogue shows them, written to the console as its own characters;
  - csv: their header and rows, the bytes of UTF-8 that the console takes
    as they are (the byte-order mark shows as nothing).

Any mismatch, or a deadline passed, ends the test with status 1, the reason
and the screen as it was.

  live_list.py --program build-windows/tavrik.exe
               [--wine /usr/lib/wine/wine64] [--catalogue examples/catalogue.txt]
"""

import os
import shlex
import shutil
import sys

from live_console import (  # noqa: E402  (beside this file)
    DATA_FILE, EXIT_DEADLINE, FIRST_SCREEN_DEADLINE, Failure, arguments, ensure_tmux,
    program_and_wine, run_in_scratch, screen_kept, utf8_pane, wait_for, with_catalogue)

# (name, the arguments after "list catalogue.txt", rows the screen must show
# from its top, in order)
CASES = [
    ("text", ["--kind=book", "--where=title~紅"],
     ["1標題:《紅樓夢》", "作者:曹雪芹 評級:CLASSIC 借出狀態:可用"]),
    ("csv", ["--kind=book", "--where=title~紅", "--format=csv"],
     ["kind,title,author,rating,status,publisher,isbn,year,pages,country,length,width,"
      "producer,duration",
      "BOOK,紅樓夢,曹雪芹,CLASSIC,AVAILABLE,人民文學出版社,9787020002207,1982,1606,,,,,"]),
]


def run_case(args, work, case):
    name, arguments, rows = case
    program, wine = program_and_wine(args)
    ensure_tmux()
    folder = os.path.join(work, name)
    os.mkdir(folder)
    shutil.copyfile(args.catalogue, os.path.join(folder, DATA_FILE))
    pane, pane_env = utf8_pane(os.path.join(work))
    with screen_kept(pane):
        pane.start(folder, " ".join(shlex.quote(word)
                                    for word in wine + [program, "list", DATA_FILE] + arguments),
                   pane_env)
        # The program may end before wine's console host has drawn all it
        # wrote: wait for the rows, with the program ended, not for the end.
        def shown_rows():
            # The rows with those scrolled off the top, which wine's console
            # may have moved up by one.
            return [row.rstrip(" ").lstrip("\ufeff")
                    for row in pane.tmux("capture-pane", "-p", "-t", "live", "-S", "-",
                                         "-E", "-").split("\n") if row.strip()]
        try:
            wait_for(pane, "the program to end with the rows shown",
                     lambda screen, cursor: (pane.ended() is not None
                                             and shown_rows()[:len(rows)] == rows),
                     deadline=FIRST_SCREEN_DEADLINE + EXIT_DEADLINE, may_end=True)
        except Failure:
            shown = shown_rows()
            if pane.ended() is None or shown[:len(rows)] == rows:
                raise
            raise Failure("%s: the console begins %r, not %r" % (name, shown[:len(rows)], rows))
        status = pane.ended()
        if status != 0:
            raise Failure("%s: the program ended with status %d, not 0" % (name, status))
        print("ok: %s: the screen shows %r, status 0" % (name, rows[-1]))


def run(args, work):
    for case in CASES:
        run_case(args, work, case)


def main():
    args = with_catalogue(arguments(__doc__)).parse_args()
    return run_in_scratch(run, args, "tavrik-live-list-", "tavrik list at a console under wine")


if __name__ == "__main__":
    sys.exit(main())
