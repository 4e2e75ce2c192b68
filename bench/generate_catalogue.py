#!/usr/bin/env python3
"""Writes a large catalogue data file for the benchmarks.

The file holds N records of all three kinds (about half books, a quarter each
videos and paintings) in GBK, one field per line, in exactly the form the
program itself saves: every field written out, each record closed by an empty
line. Saving the loaded catalogue unchanged therefore reproduces the file byte
for byte.

Titles are Chinese or Latin, authors come from a few thousand names with a
skewed choice (so that sorting by author meets many ties), ratings from a
short list, years and other numbers vary, and about 15% of the items are
checked out. The first record is always a book, so entry 1 of a listing of
all books in collection order is the first record of the file.

The same N and seed always give the same bytes.

    generate_catalogue.py N OUT [--seed S]
"""

import argparse
import random
import sys

# Common characters, all in GBK (a mix of traditional and simplified forms,
# as in the program's own texts).
CHINESE_CHARS = (
    "紅樓夢西遊記水滸傳三國演義金瓶梅儒林外史聊齋志異封神榜鏡花緣老殘遊記"
    "官場現形記孽海花圍城駱駝祥子家春秋邊城子夜雷雨茶館日出原野阿Q正傳吶喊"
    "彷徨朝花夕拾野草故事新編傾城之戀半生緣活著平凡的世界白鹿原廢都長恨歌"
    "山河月明風清雪夜江湖天地人心花鳥魚蟲龍鳳虎豹春夏秋冬東南西北金木水火土"
    "大小高低遠近古今新舊明暗生死愛恨情仇詩書畫樂琴棋劍酒茶雲雨霧霜星辰海島"
)
CHINESE_CHARS = "".join(c for c in CHINESE_CHARS if c.strip() and not c.isascii())

LATIN_WORDS = (
    "the of and night river stone garden winter summer house city letters "
    "silent empire song light shadow road journey mountain sea island storm "
    "glass iron golden hidden last first little old new dark bright lost "
    "kingdom portrait study landscape harbour bridge window mirror dream "
    "tale chronicle history book secret voice fire water wind earth star"
).split()

SURNAMES = "趙錢孫李周吳鄭王馮陳褚衛蔣沈韓楊朱秦尤許何呂施張孔曹嚴華金魏陶姜"
GIVEN = "明華國英建平志強文军玉蘭秀梅麗芳靜偉磊洋勇艷娟傑濤超鵬宇浩然"
LATIN_FIRST = ("Anna Boris Clara David Elena Felix Greta Hugo Ines Jonas Karin "
               "Lukas Marta Nils Olga Pavel Rosa Stefan Tilda Viktor").split()
LATIN_LAST = ("Albrecht Brandt Castell Dorn Ekholm Falk Grunwald Halden Ivers "
              "Jarl Korsak Lindqvist Morrow Nygaard Ostrand Perrin Quist Rask "
              "Sandor Tallis Udal Varga Wendt Yates Zorn").split()

RATINGS = ["GENERAL", "PG", "PG-13", "R", "NC-17", "G", "兒童", "青少年", "成人", "普通級"]
PUBLISHERS = ["qvx", "人民文學出版社", "上海譯文出版社", "中華書局", "商務印書館",
              "Penguin Classics", "Harbour Press", "North Star Books", "三聯書店",
              "譯林出版社"]
COUNTRIES = ["China", "中國", "France", "Italy", "Netherlands", "日本", "Spain",
             "England", "荷蘭", "意大利", "Russia", "Mexico"]
PRODUCERS = ["Duck", "上海電影製片廠", "長春電影製片廠", "邵氏兄弟", "Northlight Pictures",
             "Silver Reel", "嘉禾", "Blue Harbour Films", "北京電影製片廠"]

STATUS = {False: b"AVAILABLE", True: b"CHECKED_OUT"}

# A rating that no generated record has: a search for it fails at the rating
# test for every item of the searched kind.
ABSENT_RATING = "NO-SUCH-RATING"
assert ABSENT_RATING not in RATINGS


def _gbk(texts):
    return [t.encode("gbk") for t in texts]


def _authors(rng):
    names = []
    for s in SURNAMES:
        for g1 in GIVEN:
            names.append(s + g1)
            names.append(s + g1 + rng.choice(GIVEN))
    for f in LATIN_FIRST:
        for l in LATIN_LAST:
            names.append(f + " " + l)
    names.append("Ilvar Sentrow")
    rng.shuffle(names)
    return _gbk(names)


class _Maker:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        rng = self.rng
        self.authors = _authors(rng)
        # Skewed choice: low positions are picked far more often than high.
        self.author_weights = [1.0 / (i + 1) ** 0.8 for i in range(len(self.authors))]
        self.author_cum = []
        total = 0.0
        for w in self.author_weights:
            total += w
            self.author_cum.append(total)
        self.ratings = _gbk(RATINGS)
        self.publishers = _gbk(PUBLISHERS)
        self.countries = _gbk(COUNTRIES)
        self.producers = _gbk(PRODUCERS)

    def title(self, serial):
        rng = self.rng
        if rng.random() < 0.5:
            text = "".join(rng.choice(CHINESE_CHARS) for _ in range(rng.randint(2, 6)))
            if rng.random() < 0.3:
                text += "（第%d卷）" % rng.randint(1, 12)
        else:
            words = [rng.choice(LATIN_WORDS) for _ in range(rng.randint(2, 5))]
            words[0] = words[0].capitalize()
            text = " ".join(words)
            if rng.random() < 0.3:
                text += " %d" % rng.randint(1, 99)
        if rng.random() < 0.05:
            text += " #%d" % serial
        return text.encode("gbk")

    def author(self):
        return self.rng.choices(self.authors, cum_weights=self.author_cum)[0]

    def record(self, serial, kind):
        rng = self.rng
        common = [self.title(serial), self.author(), rng.choice(self.ratings),
                  STATUS[rng.random() < 0.15]]
        if kind == "BOOK":
            isbn = "978%010d" % rng.randrange(10 ** 10)
            rest = [rng.choice(self.publishers), isbn.encode(),
                    b"%d" % rng.randint(1600, 2024), b"%d" % rng.randint(20, 2000)]
        elif kind == "VIDEO":
            rest = [rng.choice(self.producers), b"%d" % rng.randint(1900, 2024),
                    b"%d" % rng.randint(1, 600)]
        else:
            rest = [rng.choice(self.countries), b"%d" % rng.randint(10, 500),
                    b"%d" % rng.randint(10, 500)]
        return b"\n".join([kind.encode()] + common + rest) + b"\n\n"


def generate(n, path, seed=1):
    """Writes n records to path. Returns a dict with the count of each kind
    ("BOOK", "VIDEO", "PAINTING"), the total "bytes" and "first_record_bytes",
    the length of the first record (a book)."""
    maker = _Maker(seed)
    rng = maker.rng
    counts = {"BOOK": 0, "VIDEO": 0, "PAINTING": 0}
    total = 0
    first = 0
    with open(path, "wb") as out:
        chunk = []
        for serial in range(n):
            r = rng.random()
            kind = "BOOK" if serial == 0 or r < 0.5 else ("VIDEO" if r < 0.75 else "PAINTING")
            counts[kind] += 1
            rec = maker.record(serial, kind)
            if serial == 0:
                first = len(rec)
            total += len(rec)
            chunk.append(rec)
            if len(chunk) >= 4096:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))
    result = dict(counts)
    result["bytes"] = total
    result["first_record_bytes"] = first
    return result


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("n", type=int, help="number of records")
    ap.add_argument("out", help="file to write")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args(argv)
    if args.n < 0:
        ap.error("N must not be negative")
    info = generate(args.n, args.out, args.seed)
    print("%s: %d records (%d books, %d videos, %d paintings), %d bytes"
          % (args.out, args.n, info["BOOK"], info["VIDEO"], info["PAINTING"], info["bytes"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
