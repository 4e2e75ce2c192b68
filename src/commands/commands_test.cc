/*
 * Sends command lines through run_command with string streams in place of the console, and
 * compares the exit status and the contents of each stream. Every run uses the list command, whose
 * usage text the expected output is built from. The tests fix the order in which a command line is
 * judged: --help or the first error by position, then the number of operands, and the data file
 * last.
 */
#include "commands/commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "commands/list.h"
#include "library/file_reasons.h"
#include "platform/files.h"
#include "support/temp_file.h"

namespace {

struct Outcome {
  int status;
  std::string text, bytes, error;
};

// An empty `held` stands for all arguments being the text given. A test that passes its own flags
// gives one for each argument, the command's word included.
Outcome run(const std::vector<std::string>& arguments, std::vector<bool> held = {}) {
  if (held.empty()) held.assign(arguments.size(), true);
  std::ostringstream text, bytes, error;
  CommandStreams streams{text, bytes, error};
  const int status = run_command(arguments, held, streams);
  return {status, text.str(), bytes.str(), error.str()};
}

const std::string kUsage = kListCommand.usage;

TEST(CommandsTest, TheTableNamesEachCommandByItsWordAlone) {
  for (const Command* command : all_commands()) {
    EXPECT_EQ(find_command(command->name), command);
    // The blank after the name makes the match end with the word; without it a name that begins
    // another command's name could be found on that one's line.
    EXPECT_EQ(command_summaries().find(std::string("  ") + command->name + " ") != std::string::npos,
              true)
        << command->name;
  }
  for (const char* word : {"", "LIST", "lis", "list ", "./list", "--list", "-"})
    EXPECT_EQ(find_command(word), nullptr) << word;
}

TEST(CommandsTest, HelpDecidesWhereItStandsBeforeAnythingIsRead) {
  // The missing file and the surplus operands do not matter, since operands are counted and the
  // file opened only after the loop that meets --help. --bogus stands behind --help and is not
  // reached.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"list", "--help"},
           {"list", "--he"},
           {"list", "no-such-file", "--help"},
           {"list", "--help", "--bogus"},
           {"list", "a", "b", "c", "--help"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, kStatusDone);
    EXPECT_EQ(outcome.text, kUsage);
    EXPECT_EQ(outcome.bytes + outcome.error, "");
  }
}

TEST(CommandsTest, UsageErrorsGiveTheReasonAndTheUsageOnStandardError) {
  // The file exists, so a status 2 below cannot come from a failed load, which gives the same
  // number.
  const TempFile data("commands-data-", "BOOK\nA\n");
  struct Case {
    std::vector<std::string> arguments;
    const char* reason;
  };
  const Case cases[] = {
      {{"list"}, "missing data file operand"},
      {{"list", "--bogus", "--help"}, "unrecognized option '--bogus'"},
      {{"list", data.path(), "x"}, "extra operand 'x'"},
      {{"list", data.path(), "-x"}, "invalid option -- 'x'"},
      {{"list", data.path(), "--help=1"}, "option '--help' doesn't allow an argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, kStatusUsage);
    EXPECT_EQ(outcome.error, std::string("tavrik: list: ") + c.reason + "\n" + kUsage);
    EXPECT_EQ(outcome.text + outcome.bytes, "");
  }
}

TEST(CommandsTest, AnArgumentThatIsNotTheTextTypedIsRefused) {
  const TempFile data("commands-data-", "BOOK\nA\n");
  // The data file, and an option's value in its own argument or after '='.
  const Outcome file = run({"list", data.path()}, {true, false});
  EXPECT_EQ(file.status, kStatusUsage);
  EXPECT_EQ(file.error, "tavrik: list: '" + data.path() +
                            "' holds a character that GBK has no code for; it would stand for "
                            "other text\n");
  // The last flag belongs to x, not to --format: x is at index 2 after the command's word, and
  // run_command looks one further, at held[3].
  const Outcome value = run({"list", data.path(), "--format", "x"}, {true, true, true, false});
  EXPECT_EQ(value.status, kStatusUsage);
  // rfind from position 0 tests only how the message begins.
  EXPECT_EQ(value.error.rfind("tavrik: list: 'x' holds a character", 0), 0u) << value.error;
  EXPECT_EQ(file.text + file.bytes + value.text + value.bytes, "");
}

TEST(CommandsTest, ADataFileThatCannotBeOpenedIsAStatusTwoWithTheReason) {
  const std::string missing = temp_name("commands-missing-");
  // The reason in the system's words, as the dialogue's load gives it.
  files::InputFile file;
  files::Failure failure;
  // The comparison below needs a real failure to take its words from, so the test stops here if
  // the file opens.
  ASSERT_FALSE(file.open(missing, &failure));
  const Outcome outcome = run({"list", missing});
  EXPECT_EQ(outcome.status, kStatusUsage);
  // The status is that of a usage error, but the usage does not follow the reason.
  EXPECT_EQ(outcome.error, "tavrik: list: " + reason_of(failure) + "\n");
  EXPECT_EQ(outcome.text + outcome.bytes, "");
}

}  // namespace
