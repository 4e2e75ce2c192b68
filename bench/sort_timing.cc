// Times the search of every book and their sort in-process, on a loaded
// data file: what command 3 does between its questions and its first
// screen. Prints the matches and, for each sort answer, the median, smallest
// and largest of the runs, in processor time (std::clock: the search and the
// sort run on one thread, so that other work on a busy machine moves it
// less than the time on the clock). bench/README.md has the figures; the
// tavrik_sort_timing target builds it.
//
//   tavrik_sort_timing DATA_FILE [RUNS] [ANSWER...]   (default 5, "2>3<" "7>")
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "library/library.h"
#include "library/sort_items.h"
#include "search/search_records.h"
#include "search/sort_keys.h"

namespace {

double seconds_since(std::clock_t start) {
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

void print(const char* what, std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  std::printf("%-12s %.3f s  (%.3f to %.3f s)\n", what, runs[runs.size() / 2], runs.front(),
              runs.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tavrik_sort_timing DATA_FILE [RUNS] [ANSWER...]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::vector<std::string> answers(argv + std::min(argc, 3), argv + argc);
  if (answers.empty()) answers = {"2>3<", "7>"};

  auto file = std::make_shared<files::InputFile>();
  files::Failure failure;
  if (!file->open(argv[1], &failure)) {
    std::fprintf(stderr, "tavrik_sort_timing: %s cannot be opened\n", argv[1]);
    return 1;
  }
  Library catalogue;
  NoLoadProgress quiet;
  catalogue.load(file, [](std::uint64_t, std::string_view) {}, quiet);

  Library_item every_book;
  every_book = Ptr<Medium>(new SearchBook());
  std::vector<double> finds;
  std::vector<std::vector<double>> sorts(answers.size());
  std::size_t matches = 0;
  for (int run = 0; run < runs; ++run) {
    std::clock_t start = std::clock();
    std::vector<Library_item> found = catalogue.find(every_book);
    finds.push_back(seconds_since(start));
    matches = found.size();
    for (std::size_t a = 0; a < answers.size(); ++a) {
      std::vector<Library_item> sorted = found;
      start = std::clock();
      sort_items(sorted, parse_sort_keys(answers[a]));
      sorts[a].push_back(seconds_since(start));
    }
  }
  std::printf("%zu records, %zu books, %d runs (median, smallest to largest)\n",
              catalogue.contents().size(), matches, runs);
  print("search", finds);
  for (std::size_t a = 0; a < answers.size(); ++a) print(("sort " + answers[a]).c_str(), sorts[a]);
  return 0;
}
