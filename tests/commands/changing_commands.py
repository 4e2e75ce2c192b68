#!/usr/bin/env python3
"""Whole runs of the commands that change the catalogue, where a fixture of
one run does not fit: a table of set's value checks, runs in a row (lend and
return twice), list --format=csv followed by import, spreadsheet CSV files,
UTF-8 data files, and a dialogue that saves after a command changed its file.

    changing_commands.py --program TAVRIK [--runner CMD]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM = []  # the runner's words, then the program


def gbk(text):
    return text.encode("gbk")


def run(work, *args, stdin=b""):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
    env["LC_ALL"] = "C"
    words = [a if isinstance(a, bytes) else gbk(a) for a in args]
    done = subprocess.run(PROGRAM + words, cwd=work, env=env, input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return done.returncode, done.stdout, done.stderr


def record(*lines):
    return "".join(line + "\n" for line in lines) + "\n"


BOOK = record("BOOK", "老人與海", "海明威", "GENERAL", "AVAILABLE", "上海譯文", "9787532739",
              "1952", "127")
PAINTING = record("PAINTING", "星夜", "梵高", "大師", "AVAILABLE", "荷蘭", "73", "92")
VIDEO = record("VIDEO", "摩登時代", "卓別林", "GENERAL", "CHECKED_OUT", "聯美", "1936", "87")
CATALOGUE = BOOK + PAINTING + VIDEO


class Work(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tavrik-changing-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def path(self, name):
        return os.path.join(self.work, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data if isinstance(data, bytes) else gbk(data))

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_ok(self, *args):
        status, out, err = run(self.work, *args)
        self.assertEqual((status, err), (0, b""), args)
        return out


class SetValues(Work):
    def test_each_fields_value_check(self):
        # (FIELD=VALUE, the reason); every one refused with status 1 and the
        # data file untouched.
        refused = [
            ("title=", "title=: an empty value"),
            ("title=   ", "title=   : a blank title"),
            ("author=", "author=: an empty value"),
            ("author=  ", "author=  : a value of blanks alone"),
            ("publisher=a\nb", "publisher=a\nb: a value with a line break"),
            ("isbn=1\r", "isbn=1\r: a value with a line break"),
            ("year=abc", "year=abc: not a number from 0 to 4294967295"),
            ("year=-1", "year=-1: not a number from 0 to 4294967295"),
            ("year=+1", "year=+1: not a number from 0 to 4294967295"),
            ("year=1 ", "year=1 : not a number from 0 to 4294967295"),
            ("pages=4294967296", "pages=4294967296: not a number from 0 to 4294967295"),
            ("pages=00099999999999", "pages=00099999999999: not a number from 0 to 4294967295"),
            ("pages=", "pages=: an empty value"),
            ("status=lent", "status=lent: neither AVAILABLE nor CHECKED_OUT"),
            ("status=available", "status=available: neither AVAILABLE nor CHECKED_OUT"),
        ]
        self.write("data.txt", CATALOGUE)
        for assignment, reason in refused:
            with self.subTest(assignment=assignment):
                status, out, err = run(self.work, "set", "data.txt", "--kind=book", assignment)
                self.assertEqual(status, 1)
                self.assertEqual(out, b"")
                self.assertEqual(err, gbk("tavrik: set: %s; nothing changed\n" % reason))
                self.assertEqual(self.read("data.txt"), gbk(CATALOGUE))
        # The fields that a kind lacks, named by the kind, for each kind.
        for kind, field in (("book", "country"), ("painting", "isbn"), ("video", "pages")):
            with self.subTest(kind=kind, field=field):
                status, out, err = run(self.work, "set", "data.txt", "--where=author~" + {
                    "book": "海明", "painting": "梵", "video": "卓"}[kind], field + "=1")
                self.assertEqual(status, 1)
                self.assertIn(gbk(": a %s has no %s\n" % (kind, field)), err)
                self.assertEqual(self.read("data.txt"), gbk(CATALOGUE))

    def test_values_taken(self):
        # The largest number, a status, a text with blanks around it.
        self.write("data.txt", CATALOGUE)
        out = self.run_ok("set", "data.txt", "--kind=book", "pages=4294967295", "year=00000000000000",
                          "status=CHECKED_OUT", "isbn= 978 ", "title=老人與海 ")
        self.assertEqual(out, gbk("book\t老人與海 \n"))
        want = record("BOOK", "老人與海 ", "海明威", "GENERAL", "CHECKED_OUT", "上海譯文", " 978 ",
                      "0", "4294967295")
        self.assertEqual(self.read("data.txt"), gbk(want + PAINTING + VIDEO))

    def test_usage_errors(self):
        # Status 2, the reason and the usage; the data file untouched.
        self.write("data.txt", CATALOGUE)
        for args, reason in [
            (["lend", "data.txt"], "no conditions"),
            (["return", "data.txt", "--all"], "no conditions"),
            (["delete", "data.txt", "--dry-run"], "no conditions"),
            (["set", "data.txt", "title=x"], "no conditions"),
            (["set", "data.txt", "--kind=book"], "missing FIELD=VALUE operand"),
            (["set", "data.txt", "--kind=book", "title"], "'title' is no FIELD=VALUE"),
            (["set", "data.txt", "--kind=book", "name=x"], "'name' is no field"),
            (["set", "data.txt", "--kind=book", "kind=video"], "the kind of an item is not"),
            (["set", "data.txt", "--kind=book", "year=1", "year=2"], "given twice"),
            (["lend", "data.txt", "--where=title="], ""),
            (["import", "data.txt"], "missing CSV file operand"),
        ]:
            with self.subTest(args=args):
                status, out, err = run(self.work, *args)
                self.assertEqual((status, out), (2, b""))
                self.assertIn(gbk(reason), err)
                self.assertIn(gbk("用法：tavrik " + args[0]), err)
                self.assertEqual(self.read("data.txt"), gbk(CATALOGUE))


class InARow(Work):
    def test_lend_and_return_twice(self):
        self.write("data.txt", CATALOGUE)
        lent = BOOK.replace("AVAILABLE", "CHECKED_OUT")
        steps = [
            ("lend", 0, "book\t老人與海\n", "", lent),
            ("lend", 1, "", "tavrik: lend: book\t老人與海: already lent\n"
                            "tavrik: lend: nothing changed\n", lent),
            ("return", 0, "book\t老人與海\n", "", BOOK),
            ("return", 1, "", "tavrik: return: book\t老人與海: not lent\n"
                              "tavrik: return: nothing changed\n", BOOK),
        ]
        for command, status, out, err, book in steps:
            got = run(self.work, command, "data.txt", "--where=title=老人與海")
            self.assertEqual(got, (status, gbk(out), gbk(err)), command)
            self.assertEqual(self.read("data.txt"), gbk(book + PAINTING + VIDEO))

    def test_refusals_of_all_named_five_at_most(self):
        # Seven lent books and one that is not: lend --all refuses, names
        # the first five refused and counts the rest, and changes nothing.
        lent = "".join(record("BOOK", "書%d" % i, "", "", "CHECKED_OUT", "", "", "", "")
                       for i in range(7))
        data = lent + record("BOOK", "可借", "", "", "AVAILABLE", "", "", "", "")
        self.write("data.txt", data)
        status, out, err = run(self.work, "lend", "data.txt", "--kind=book", "--all")
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err.decode("gbk").splitlines(),
                         ["tavrik: lend: book\t書%d: already lent" % i for i in range(5)] +
                         ["tavrik: lend: and 2 more refused", "tavrik: lend: nothing changed"])
        self.assertEqual(self.read("data.txt"), gbk(data))

    def test_a_gbk_file_read_as_utf8_is_said_so(self):
        # Its Chinese is read as U+FFFD, which the change's save writes: the
        # command says so on standard error (the change is what was asked).
        self.write("data.txt", gbk(CATALOGUE))
        status, out, err = run(self.work, "lend", "data.txt", "--kind=painting",
                               "--file-encoding=utf-8")
        self.assertEqual(status, 0)
        self.assertEqual(err, b"tavrik: lend: data.txt: bytes that are not UTF-8 are read as "
                              b"U+FFFD, and a save writes U+FFFD in their place\n")
        # Read as its bytes show, the file says nothing of the kind.
        self.write("data.txt", gbk(CATALOGUE))
        status, out, err = run(self.work, "list", "data.txt")
        self.assertEqual((status, err), (0, b""))

    def test_utf8_data_file_stays_utf8(self):
        # With the mark and without: each change writes UTF-8 again.
        for mark in (b"", b"\xef\xbb\xbf"):
            with self.subTest(mark=mark):
                self.write("data.txt", mark + CATALOGUE.encode("utf-8"))
                self.assertEqual(self.run_ok("lend", "data.txt", "--where=title=星夜"),
                                 gbk("painting\t星夜\n"))
                self.run_ok("set", "data.txt", "--kind=video", "title=摩登時代（修復版）")
                self.write("more.csv", "kind,title\r\nbook,圍城\r\n".encode("utf-8"))
                self.run_ok("import", "data.txt", "more.csv")
                want = (BOOK + PAINTING.replace("AVAILABLE", "CHECKED_OUT") +
                        VIDEO.replace("摩登時代", "摩登時代（修復版）") +
                        record("BOOK", "圍城", "Ilvar Sentrow", "GENERAL", "AVAILABLE", "qvx",
                               "12345678901", "1987", "1208"))
                self.assertEqual(self.read("data.txt"), mark + want.encode("utf-8"))


class Import(Work):
    def test_list_csv_then_import_gives_the_same_file(self):
        # Formula-like texts, commas, quotes, a tab and numbers at their
        # limits; every field written out, as any save writes them.
        tricky = (record("BOOK", "=SUM(A1)", "-作者", "+1", "CHECKED_OUT", "a,b", "'0123",
                         "4294967295", "0") +
                  record("PAINTING", '說"引號"', "@某", "\t制表", "AVAILABLE", "中國", "1", "2") +
                  record("VIDEO", "  前後空格  ", "x", "y", "AVAILABLE", "'", "2000", "90"))
        for encoding in ([], ["--encoding=gbk"]):
            with self.subTest(encoding=encoding):
                self.write("data.txt", CATALOGUE + tricky)
                self.write("list.csv", self.run_ok("list", "data.txt", "--format=csv",
                                                   *encoding))
                if os.path.exists(self.path("new.txt")):
                    os.remove(self.path("new.txt"))
                self.run_ok("import", "new.txt", "list.csv")
                self.assertEqual(self.read("new.txt"), self.read("data.txt"))

    def test_gbk_spreadsheet_csv(self):
        # What a spreadsheet on Chinese Windows saves: GBK, CR LF, columns of
        # its own order and letter case, some left out, empty cells.
        self.write("data.txt", CATALOGUE)
        self.write("sheet.csv", gbk("Title,Kind,作者".replace("作者", "author") +
                                    ",YEAR,country\r\n"
                                    "紅樓夢,Book,曹雪芹,1791,\r\n"
                                    "富春山居圖,PAINTING,,,中國\r\n"))
        out = self.run_ok("import", "data.txt", "sheet.csv")
        self.assertEqual(out, gbk("book\t紅樓夢\npainting\t富春山居圖\n"))
        want = CATALOGUE + record("BOOK", "紅樓夢", "曹雪芹", "GENERAL", "AVAILABLE", "qvx",
                                  "12345678901", "1791", "1208") + \
            record("PAINTING", "富春山居圖", "Ilvar Sentrow", "GENERAL", "AVAILABLE", "中國",
                   "175", "38")
        self.assertEqual(self.read("data.txt"), gbk(want))

    def test_bad_rows_add_nothing(self):
        self.write("data.txt", CATALOGUE)
        self.write("bad.csv", "\ufeffkind,title,year,isbn,status\r\n"
                   "book,好書,1999,,\r\n"          # a good row
                   "book,,1,,\r\n"                 # no title
                   "painting,畫,,x,\r\n"           # painting: no isbn
                   "video,片,12a,,\r\n"            # not a number
                   "book,書,,,lent\r\n"            # status
                   "cd,唱片,,,\r\n"                 # no such kind
                   "book,多,,,,\r\n"                # a cell too many
                   "book,\"未完\r\n".encode("utf-8"))
        status, out, err = run(self.work, "import", "data.txt", "bad.csv")
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err.decode("gbk").splitlines(), [
            "tavrik: import: bad.csv:3: no title",
            "tavrik: import: bad.csv:4: column 'isbn': a painting has no isbn",
            "tavrik: import: bad.csv:5: column 'year': not a number from 0 to 4294967295",
            "tavrik: import: bad.csv:6: column 'status': neither AVAILABLE nor CHECKED_OUT",
            "tavrik: import: bad.csv:7: 'cd' is no kind (book, painting, video)",
            "tavrik: import: bad.csv:8: 6 cells where the header has 5",
            "tavrik: import: bad.csv:9: a quoted field that the file ends inside",
            "tavrik: import: 7 bad rows; nothing added",
        ])
        self.assertEqual(self.read("data.txt"), gbk(CATALOGUE))

    def test_headers_refused(self):
        self.write("data.txt", CATALOGUE)
        for header, reason in [
            ("title,author", "no column 'kind'"),
            ("kind,title,titel", "the column 'titel' names no field"),
            ("kind,title,Title", "the column 'title' twice"),
        ]:
            with self.subTest(header=header):
                self.write("h.csv", header + "\r\nbook,x,y\r\n")
                status, out, err = run(self.work, "import", "data.txt", "h.csv")
                self.assertEqual((status, out), (1, b""))
                self.assertIn(gbk("h.csv:1: " + reason), err)
                self.assertEqual(self.read("data.txt"), gbk(CATALOGUE))

    def test_a_new_file_and_the_dry_run(self):
        self.write("one.csv", "kind,title\nvideo,城市之光\n")
        status, out, err = run(self.work, "import", "new.txt", "one.csv", "--dry-run")
        self.assertEqual((status, out), (0, gbk("video\t城市之光\n")))
        self.assertEqual(err, b"tavrik: import: --dry-run: new.txt not changed\n")
        self.assertFalse(os.path.exists(self.path("new.txt")))
        self.run_ok("import", "new.txt", "one.csv")
        want = record("VIDEO", "城市之光", "Ilvar Sentrow", "GENERAL", "AVAILABLE", "Duck",
                      "1987", "50")
        self.assertEqual(self.read("new.txt"), gbk(want))
        # A CSV of the header alone adds nothing and is status 1.
        self.write("empty.csv", "kind,title\r\n")
        status, _, err = run(self.work, "import", "new.txt", "empty.csv")
        self.assertEqual(status, 1)
        self.assertEqual(self.read("new.txt"), gbk(want))
        # --file-encoding=utf-8 makes the new file UTF-8, and its next change
        # keeps it so; a name it does not know is a usage error, nothing made.
        status, _, err = run(self.work, "import", "new8.txt", "one.csv", "--file-encoding=latin1")
        self.assertEqual(status, 2)
        self.assertIn(b"invalid argument 'latin1' for '--file-encoding'", err)
        self.assertFalse(os.path.exists(self.path("new8.txt")))
        self.run_ok("import", "new8.txt", "one.csv", "--file-encoding=utf-8")
        self.assertEqual(self.read("new8.txt"), want.encode("utf-8"))
        self.run_ok("lend", "new8.txt", "--kind=video")
        self.assertEqual(self.read("new8.txt"),
                         want.replace("AVAILABLE", "CHECKED_OUT").encode("utf-8"))


class WithTheDialogue(Work):
    def test_a_dialogue_saving_after_a_command_is_refused(self):
        # The dialogue loads the file, a command changes it, and the
        # dialogue's exit save is refused with the reason; it is then saved
        # under the other name given.
        self.write("data.txt", CATALOGUE)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE")}
        env["LC_ALL"] = "C"
        dialogue = subprocess.Popen(PROGRAM + [b"data.txt"], cwd=self.work, env=env,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
        # The menu is on the screen once the load is done.
        menu_end = gbk("Tavrik$ ")
        seen = b""
        while not seen.endswith(menu_end):
            chunk = os.read(dialogue.stdout.fileno(), 4096)
            self.assertTrue(chunk, "the dialogue ended before its menu: %r" % seen)
            seen += chunk
        self.run_ok("lend", "data.txt", "--where=title=星夜")
        out, err = dialogue.communicate(b"4\ndata.txt\nother.txt\n", timeout=120)
        self.assertEqual(dialogue.returncode, 0)
        self.assertIn(b"another program replaced or changed this data file since it was "
                      b"loaded", err)
        self.assertEqual(self.read("data.txt"),
                         gbk(BOOK + PAINTING.replace("AVAILABLE", "CHECKED_OUT") + VIDEO))
        self.assertEqual(self.read("other.txt"), gbk(CATALOGUE))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--runner", default="")
    args, rest = parser.parse_known_args()
    PROGRAM.extend(w.encode() for w in args.runner.split())
    PROGRAM.append(os.path.abspath(args.program).encode())
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
