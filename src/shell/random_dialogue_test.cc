// Whole runs on random answers: whatever the user types, the run ends, with
// exit status 0 or 1, and nothing escapes it. The sanitizer build runs these
// too, so a bad access on any of these roads shows there.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "shell/program.h"
#include "support/temp_file.h"
#include "support/test_support.h"

namespace {

TEST(RandomDialogueTest, EveryRunEndsWithZeroOrOne) {
  // Any answer may end up as the name of a saved file: run in a folder of
  // the test's own.
  const TempFolder folder("tavrik-random-");
  const std::string dir = folder.path();
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const std::string data = dir + "/data.txt";
  std::ofstream(data) << "BOOK\n紅樓夢\n曹雪芹\n\nCHECKED_OUT\n\n\n1791\n\n\n"
                         "BOOK\n紅樓夢\n曹雪芹\n\n\n\n\n1791\n\n\n"
                         "PAINTING\n星夜\n梵高\nPG\n\n\n73\n92\n\n"
                         "VIDEO\n七武士\n黑澤明\n\n\n東寶\n1954\n207\n\n";

  const std::vector<std::string> answers = {
      "1\n", "2\n", "3\n", "4\n", "5\n", "6\n", "7\n", "8\n", "9\n", "0\n",
      "-3\n", "2abc\n", "\n", "  \n", "y\n", "Y\n", "n\n", "BOOK\n",
      "PAINTING\n", "VIDEO\n", "book\n", "紅樓夢\n", "曹雪芹\n", "GENERAL\n",
      "CHECKED_OUT\n", "AVAILABLE\n", "1700-1800\n", "0-0\n", "5--3\n",
      "2>3<\n", "7>\n", "4\n", "12>\n", "abc\n", "\t\n", "\r\n",
      dir + "/out.txt\n", dir + "/missing/out.txt\n", dir + "\n"};
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> pick(0, answers.size() - 1);
  std::uniform_int_distribution<int> length(0, 60);
  for (int run = 0; run < 2000; ++run) {
    std::string input = data + "\n";
    for (int n = length(random); n > 0; --n) input += answers[pick(random)];
    SCOPED_TRACE(input);
    int status = -1;
    EXPECT_NO_THROW(status = run_program_on(input).status);
    EXPECT_TRUE(status == 0 || status == 1) << status;
    // A run that ends with unsaved changes leaves its rescue copy: taken
    // away, so that every run finds the copy's first name free.
    std::filesystem::remove(data + ".save");
    EXPECT_FALSE(std::filesystem::exists(data + ".save.1"));
  }
  std::filesystem::current_path(home);
}

}  // namespace
