// Loading a file in pieces on several threads gives exactly what reading it
// in order gives: the same records in the same order and the same refusals
// printed. Each file is loaded once in order and once in pieces; the pieces
// must really be read alone wherever the file allows it.
#include "library/loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "library/file_reasons.h"
#include "library/library.h"
#include "shell/load_progress.h"
#include "support/temp_file.h"
#include "support/test_support.h"
#ifdef TAVRIK_THREAD_LIMITS
#include "support/thread_limit_testing.h"
#endif

namespace {

struct Loaded {
  std::string records;  // the saved form of the catalogue
  std::string printed;  // the refusals, each "LINE: QUESTION" and a line end
  LoadReport report;
};

// A sink that writes each refusal into `printed`: its line's number and the
// question asked again.
RefusalSink written_into(std::string& printed) {
  return [&printed](std::uint64_t line, std::string_view question) {
    printed += std::to_string(line) + ": " + std::string(question) + "\n";
  };
}

class LoaderTest : public ::testing::Test {
 protected:
  // `once_open` runs once the file is open, right before the load.
  Loaded load(const std::string& contents, unsigned threads,
              console::LoadProgress::Output output = {},
              const std::function<void()>& once_open = {}) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << contents;
    Loaded loaded;
    Library m;
    {
      CoutCapture capture;
      auto file = std::make_shared<files::InputFile>();
      EXPECT_TRUE(file->open(path_, nullptr));
      if (once_open) once_open();
      console::LoadProgress progress(contents.size(), std::move(output));
      LoadPlan plan;
      plan.threads = threads;
      plan.smallest_parallel = 0;
      loaded.report = load_catalogue(m, file, written_into(loaded.printed), progress, plan);
      // Standard output gets nothing: the refusals go to their sink.
      EXPECT_EQ(capture.text(), "");
    }
    std::ostringstream out;
    for (const Library_item& item : m.contents()) item.record()->write(out);
    loaded.records = out.str();
    return loaded;
  }

  // Loads `contents` in order and in pieces; both must agree.
  Loaded check(const std::string& contents, unsigned threads) {
    const Loaded in_order = load(contents, 1);
    EXPECT_EQ(in_order.report.pieces, 1u);
    const Loaded pieces = load(contents, threads);
    EXPECT_EQ(pieces.records, in_order.records);
    EXPECT_EQ(pieces.printed, in_order.printed);
    EXPECT_LE(pieces.report.taken, pieces.report.pieces);
    return pieces;
  }

  TempFile file_{"tavrik-loader-"};
  const std::string path_ = file_.path();
};

std::string book(int n, const std::string& title_line = "") {
  return "BOOK\n" + (title_line.empty() ? "書名" + std::to_string(n) : title_line) +
         "\n作者\nGENERAL\nAVAILABLE\n出版社\n978" + std::to_string(n) + "\n" +
         std::to_string(1900 + n % 120) + "\n" + std::to_string(n % 999) + "\n\n";
}
std::string painting(int n) {
  return "PAINTING\n畫" + std::to_string(n) + "\n畫家\nPG\nCHECKED_OUT\nChina\n" +
         std::to_string(n % 300) + "\n" + std::to_string(n % 200) + "\n\n";
}
std::string video(int n) {
  return "VIDEO\n片" + std::to_string(n) + "\nDirector\nR\nAVAILABLE\nDuck\n" +
         std::to_string(1950 + n % 70) + "\n" + std::to_string(n % 180) + "\n\n";
}

// `count` records of the three kinds, as the program saves them.
std::string catalogue(int count, int first = 0) {
  std::string text;
  for (int n = first; n < first + count; ++n)
    text += n % 5 < 3 ? book(n) : n % 5 == 3 ? painting(n) : video(n);
  return text;
}

TEST_F(LoaderTest, ASavedCatalogueIsReadInPiecesAllTaken) {
  for (unsigned threads : {2u, 3u, 4u, 7u}) {
    const Loaded loaded = check(catalogue(3000), threads);
    EXPECT_EQ(loaded.report.pieces, threads) << threads;
    EXPECT_EQ(loaded.report.taken, threads) << threads;
    EXPECT_EQ(loaded.printed, "");
  }
}

// Each case puts something in the middle of a catalogue that reading a
// piece alone cannot take, or that a piece's end must not cut.
TEST_F(LoaderTest, WhatAPieceCannotTakeIsReadInOrder) {
  const struct {
    const char* what;
    std::string middle;
    bool all_taken;
  } cases[] = {
      {"a blank title, refused", book(1, "   "), false},
      {"a bad status word, refused",
       "VIDEO\nT\nA\nR\nLOST\nAVAILABLE\nP\n1999\n90\n\n", false},
      {"a title of carriage returns, refused",
       "BOOK\n\r\r\nA\nR\nAVAILABLE\nP\nI\n1\n2\n\n", false},
      // A blank author line followed by a rating "BOOK" looks like the start
      // of a record inside one.
      {"a record start inside a record",
       std::string(4000, '\n') + "BOOK\nT\n\nBOOK\nAVAILABLE\nP\nI\n1\n2\n\n", false},
      {"stray words", "stray words here\n\n  BOOKS\n\n", true},
      {"tag lines with text after the tag", "BOOK  and more\nT\n\n\n\n\n\n\n\n\n", true},
      {"records with no empty line between them",
       "BOOK\nT\nA\nR\nAVAILABLE\nP\nI\n1\n2\nVIDEO\nT\nA\nR\nAVAILABLE\nP\n1\n2\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The odd records stand in every place once: first, in the first piece,
    // near a cut, and in a later piece.
    for (int at : {0, 300, 1500, 2250}) {
      const std::string contents = catalogue(at) + c.middle + catalogue(3000 - at, at);
      const Loaded loaded = check(contents, 4);
      EXPECT_GT(loaded.report.pieces, 1u) << at;
      if (c.all_taken) {
        EXPECT_EQ(loaded.report.taken, loaded.report.pieces) << at;
      }
    }
  }
}

// A refusal carries the number of the line refused, wherever it stands
// among the pieces: the lines of the pieces before it are counted on.
TEST_F(LoaderTest, ARefusalNamesItsLine) {
  const std::string bad_status = "VIDEO\nT\nA\nR\nLOST\nAVAILABLE\nP\n1999\n90\n\n";
  for (int at : {0, 1200, 2999}) {
    // Blank lines and stray words are counted too.
    const std::string before = "\n\n  \nstray words\n\n" + catalogue(at);
    const std::string contents = before + bad_status + catalogue(3000 - at, at);
    const auto line = std::count(before.begin(), before.end(), '\n') + 5;
    const Loaded loaded = check(contents, 4);
    EXPECT_GT(loaded.report.pieces, 1u) << at;
    EXPECT_EQ(loaded.printed, std::to_string(line) + ": 輸入狀態（默認值為“AVAILABLE”）:\n") << at;
  }
}

TEST_F(LoaderTest, TheLastPieceMayEndInsideARecord) {
  for (const std::string& end :
       {std::string("BOOK\nT\nA"), std::string("PAINTING\n"), std::string("BOOK"),
        std::string("  \n\n\t\n"), std::string("VIDEO\nT\nA\nR\nAVAILABLE\nP\n1999")}) {
    const Loaded loaded = check(catalogue(3000) + end, 3);
    EXPECT_EQ(loaded.report.taken, loaded.report.pieces);
  }
}

TEST_F(LoaderTest, FilesWithNoPlaceToCutAreReadInOrder) {
  // Line ends of two characters, and records with no empty line after them,
  // give no cut; neither does a file of blank lines.
  std::string crlf;
  for (char c : catalogue(2000)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string packed;
  for (int n = 0; n < 2000; ++n) {
    std::string record = book(n);
    packed += record.substr(0, record.size() - 1);
  }
  for (const std::string& contents : {crlf, packed, std::string(300000, '\n'), std::string()}) {
    const Loaded loaded = check(contents, 4);
    EXPECT_EQ(loaded.report.pieces, 1u);
  }
}

// Every part of a load reads the file that was opened: another file renamed
// over its name meanwhile is never seen, in pieces or in order, however the
// pieces fare.
TEST_F(LoaderTest, AFileRenamedOverTheNameIsNotSeen) {
  const std::string clean = catalogue(3000), damaged = catalogue(1500) + book(0, " ") +
                                                     catalogue(1500, 1500);
  for (const std::string* contents : {&clean, &damaged}) {
    const Loaded expected = load(*contents, 1);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << *contents;
    auto file = std::make_shared<files::InputFile>();
    ASSERT_TRUE(file->open(path_, nullptr));
    // Another program puts its version in place as a save does: written
    // beside the file, then renamed over it (on Windows, ReplaceFileW, since
    // a plain rename over an open file is refused there).
    files::Failure failure;
    ASSERT_TRUE(files::replace_file(
        path_, [](std::ostream& out) { out << catalogue(2000, 7000); }, &failure))
        << reason_of(failure);

    Library m;
    std::string printed;
    console::LoadProgress progress(file->size(), {});
    LoadPlan plan;
    plan.threads = 4;
    plan.smallest_parallel = 0;
    const LoadReport report = load_catalogue(m, file, written_into(printed), progress, plan);
    EXPECT_EQ(report.pieces, 4u);
    std::ostringstream out;
    for (const Library_item& item : m.contents()) item.record()->write(out);
    EXPECT_EQ(out.str(), expected.records);
    EXPECT_EQ(printed, expected.printed);
  }
}

// The progress line of a load in pieces: counts and percentages that never
// fall and agree with each other, up to the whole file.
TEST_F(LoaderTest, TheProgressLineAddsUpThePieces) {
  const int records = 60000;
  for (bool refusal : {false, true}) {
    SCOPED_TRACE(refusal ? "with a refusal in a later piece" : "all pieces taken");
    const std::string contents = catalogue(records / 2) + (refusal ? book(0, " ") : "") +
                                 catalogue(records / 2, records / 2);
    std::vector<std::string> lines;
    console::LoadProgress::Output terminal;
    terminal.is_terminal = true;
    // A clock that moves a second at every look shows every look.
    auto now = std::make_shared<console::LoadProgress::Clock::time_point>();
    terminal.now = [now] { return *now += std::chrono::seconds(1); };
    terminal.write = [&lines](std::string_view bytes) { lines.emplace_back(bytes); };
    const Loaded loaded = load(contents, 4, terminal);
    EXPECT_GT(loaded.report.pieces, 1u);

    std::uint64_t last_count = 0, last_percent = 0;
    int drawn = 0;
    for (const std::string& line : lines) {
      std::vector<std::uint64_t> numbers;
      for (std::size_t i = 0; i < line.size();) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
          ++i;
          continue;
        }
        std::size_t end = i;
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
        numbers.push_back(std::stoull(line.substr(i, end - i)));
        i = end;
      }
      if (numbers.size() < 2) continue;  // the erase, or the cursor codes alone
      const std::uint64_t count = numbers[0], percent = numbers[1];
      ++drawn;
      EXPECT_GE(count, last_count) << line;
      EXPECT_GE(percent, last_percent) << line;
      EXPECT_LE(percent, 100u);
      EXPECT_NEAR(static_cast<double>(percent), 100.0 * count / (records + 1), 5.0) << line;
      last_count = count;
      last_percent = percent;
    }
    EXPECT_GE(drawn, 1);
  }
}

// A progress line that throws ends the load: the helpers are stopped and
// waited for, and no piece is joined into the catalogue.
TEST_F(LoaderTest, AProgressLineThatThrowsEndsTheLoadBeforeAnyPieceIsJoined) {
  const std::string contents = catalogue(60000);
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << contents;
  auto file = std::make_shared<files::InputFile>();
  ASSERT_TRUE(file->open(path_, nullptr));
  ASSERT_GE(file->size(), console::LoadProgress::kBytesPerLook);
  console::LoadProgress::Output terminal;
  terminal.is_terminal = true;
  // Every look at the clock finds a second gone, so the first look draws
  // the line; the helpers have read the whole file by their last report.
  auto now = std::make_shared<console::LoadProgress::Clock::time_point>();
  terminal.now = [now] { return *now += std::chrono::seconds(1); };
  terminal.write = [](std::string_view) { throw std::runtime_error("standard error failed"); };
  Library m;
  CoutCapture capture;
  std::string printed;
  console::LoadProgress progress(file->size(), terminal);
  LoadPlan plan;
  plan.threads = 4;
  plan.smallest_parallel = 0;
  EXPECT_THROW(load_catalogue(m, file, written_into(printed), progress, plan),
               std::runtime_error);
  EXPECT_TRUE(m.contents().empty());
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(printed, "");
}

#ifdef TAVRIK_THREAD_LIMITS
// Linux only: the thread limit is RLIMIT_NPROC's.
// In a process that may start only so many threads, the pieces from the
// first one without a thread are read in order, with the same result.
class LoaderLinuxTest : public LoaderTest {};

TEST_F(LoaderLinuxTest, PiecesWithoutAThreadAreReadInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    std::string contents;
    std::size_t taken_by_all;  // with a thread for every piece
  } files[] = {
      {"a clean catalogue", catalogue(3000), 4},
      {"a refusal in the last of the four pieces",
       catalogue(2500) + book(0, " ") + catalogue(500, 2500), 3},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    const Loaded expected = load(file.contents, 1);
    for (unsigned most : {0u, 1u, 2u, 4u}) {
      EXPECT_EXIT(
          {
            unsigned allowed = 0;
            const Loaded loaded = load(file.contents, 4, {}, [&] {
              // The open file stays readable; the name must go while this
              // process may still remove it.
              unlink(path_.c_str());
              allowed = limit_threads(most);
            });
            // The pieces from the first without a thread are not taken.
            const std::size_t taken = std::min<std::size_t>(allowed, file.taken_by_all);
            const bool same =
                loaded.records == expected.records && loaded.printed == expected.printed;
            const bool counted = loaded.report.pieces == 4 && loaded.report.taken == taken;
            std::fprintf(stderr, "%zu of %zu pieces taken (%zu due), %u threads allowed, %s\n",
                         loaded.report.taken, loaded.report.pieces, taken, allowed,
                         same ? "as read in order" : "NOT as read in order");
            _exit(same && counted ? 0 : 1);
          },
          ::testing::ExitedWithCode(0), "taken")
          << most << " threads";
    }
  }
  // Each death test's child runs this test up to its own statement, and
  // must have started no thread before it sets the limit (a thread ended
  // but not yet released still counts): the loads with a thread for every
  // piece come last.
  for (const auto& file : files)
    EXPECT_EQ(load(file.contents, 4).report.taken, file.taken_by_all) << file.what;
}
#endif  // TAVRIK_THREAD_LIMITS

// Random catalogues with every kind of damage the readers know, cut at
// random thread counts.
TEST_F(LoaderTest, RandomDamagedCataloguesLoadAsInOrder) {
  std::mt19937 rng(20261222);
  auto pick = [&rng](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
  };
  const std::string odd[] = {
      "",      "   ",          "BOOK",  "VIDEO x", "PAINTING", "AVAILABLE", "CHECKED_OUT",
      "LOST",  "12abc",        "-5",    "\r",      "\t",       "書",        "99999999999",
  };
  int partly = 0, wholly = 0;
  for (int round = 0; round < 60; ++round) {
    std::string contents;
    const int records = pick(200, 2500);
    for (int n = 0; n < records; ++n) {
      switch (pick(0, 600)) {
        case 0:  // a record whose lines are picked at random
          contents += std::string(pick(0, 1) ? "BOOK" : "VIDEO") + "\n";
          for (int line = pick(0, 10); line > 0; --line)
            contents += odd[pick(0, sizeof odd / sizeof odd[0] - 1)] + "\n";
          break;
        case 1:
        case 2:
          contents += "stray\n";
          break;
        case 3:
        case 4:
          contents += std::string(static_cast<std::size_t>(pick(0, 3)), '\n');
          break;
        default:
          contents += n % 3 == 0 ? painting(n) : n % 3 == 1 ? video(n) : book(n);
      }
    }
    if (pick(0, 1)) contents += odd[pick(0, sizeof odd / sizeof odd[0] - 1)];
    const Loaded loaded = check(contents, static_cast<unsigned>(pick(2, 6)));
    if (loaded.report.taken == loaded.report.pieces) ++wholly;
    else if (loaded.report.taken > 0) ++partly;
  }
  // Both ways must have been taken often: all pieces read alone, and some
  // read alone with the rest read again in order.
  EXPECT_GE(wholly, 10);
  EXPECT_GE(partly, 10);
}

}  // namespace
