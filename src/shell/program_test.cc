#include "shell/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "shell/command_line.h"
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

// A data file named on the command line is taken as if typed at the first
// question: the same screen less the question, the same saved bytes.
TEST_F(ProgramTest, DataFileNamedOnTheCommandLineIsTakenAsTyped) {
  const std::string question = "请輸入數據文件的名字：";
  Outcome typed = run_program_on(dir_ + "/data.txt\n4\n" + dir_ + "/out.txt\n");
  ASSERT_EQ(typed.status, 0);
  std::stringstream typedSave;
  typedSave << std::ifstream(dir_ + "/out.txt").rdbuf();
  std::remove((dir_ + "/out.txt").c_str());

  Outcome named = run_program_on("4\n" + dir_ + "/out.txt\n", {dir_ + "/data.txt"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(question + named.out, typed.out);
  std::stringstream namedSave;
  namedSave << std::ifstream(dir_ + "/out.txt").rdbuf();
  EXPECT_EQ(namedSave.str(), typedSave.str());
}

// The command line alone decides these runs: nothing is read or loaded.
TEST_F(ProgramTest, CommandLineThatEndsTheRunAtOnce) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // standard output and standard error, as captured
  };
  const std::string data = dir_ + "/data.txt";
  const Case cases[] = {
      {{"--help"}, 0, help_text()},
      {{data, "--help"}, 0, help_text()},
      {{"--version"}, 0, version_text()},
      {{"--bogus", data}, 2, "tavrik: unrecognized option '--bogus'\n" + usage_text()},
      {{data, data}, 2, "tavrik: extra operand '" + data + "'\n" + usage_text()},
  };
  for (const Case& c : cases) {
    Outcome outcome = run_program_on("4\n" + dir_ + "/out.txt\n", c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments[0];
    EXPECT_EQ(outcome.out, c.out) << c.arguments[0];
    EXPECT_FALSE(std::ifstream(dir_ + "/out.txt").good()) << c.arguments[0];
  }
}

// --help and --version that cannot be written fail, and say so.
TEST_F(ProgramTest, HelpOrVersionThatCannotBeWrittenFails) {
  struct Refusing : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
  };
  for (const char* option : {"--help", "--version"}) {
    Refusing refusing;
    std::ostringstream err;
    std::streambuf* old_out = std::cout.rdbuf(&refusing);
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    const int status = run_program({option});
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    std::cout.clear();
    EXPECT_EQ(status, 1) << option;
    EXPECT_EQ(err.str(), "tavrik: standard output: the text could not be written\n") << option;
  }
}

}  // namespace
