#include "shell/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "support/temp_file.h"
#include "support/test_support.h"

namespace {

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ + "/data.txt") << "BOOK\n1984\n\n\n\n\n\n\n\n\n";
  }
  TempFolder folder_{"tavrik-program-"};
  const std::string dir_ = folder_.path();
};

// The end of input unwinds to the entry point, so runs can follow one another
// in one process, each starting afresh.
TEST_F(ProgramTest, EndOfInputEndsTheRunWithOneAndAnotherRunFollows) {
  Outcome cut = run_program_on(dir_ + "/data.txt\n");
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.out.substr(cut.out.size() - 8), "Tavrik$ ");

  Outcome saved = run_program_on(dir_ + "/data.txt\n4\n" + dir_ + "/out.txt\n");
  EXPECT_EQ(saved.status, 0);
  std::ifstream file(dir_ + "/out.txt");
  std::stringstream contents;
  contents << file.rdbuf();
  EXPECT_EQ(contents.str(),
            "BOOK\n1984\nIlvar Sentrow\nGENERAL\nAVAILABLE\nqvx\n12345678901\n"
            "1987\n1208\n\n");
}

TEST_F(ProgramTest, EndOfInputAtTheSaveQuestionSavesNothing) {
  Outcome cut = run_program_on(dir_ + "/data.txt\n4\n");
  EXPECT_EQ(cut.status, 1);
  EXPECT_FALSE(std::ifstream(dir_ + "/out.txt").good());
}

}  // namespace
