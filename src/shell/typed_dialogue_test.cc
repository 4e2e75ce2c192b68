// A whole run whose typed text comes through a console's conversion that
// knows only GBK (as on Windows without GB18030): names typed with a
// character that GBK lacks are refused and asked for again, so that no other
// file is opened or made in their place. Ordinary literals hold GBK bytes;
// u8 literals hold what is typed, in UTF-8.
#include "shell/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "records/lines.h"
#include "shell/typed_lines.h"
#include "support/gbk_only_converter.h"
#include "support/temp_file.h"
#include "util/encoding.h"

namespace {

const std::string kRefusal = "對不起，你當前的輸入不合法，請重新輸入!\n";
const std::string kReason =
    "tavrik: the text typed holds a character that GBK has no code for; it is not taken\n";
const std::string kRecord = "BOOK\n1984\nIlvar Sentrow\nGENERAL\nAVAILABLE\nqvx\n12345678901\n"
                            "1987\n1208\n\n";

struct TypedRun {
  int status;
  std::string out, err;
};

// The program run on `utf8` typed at such a console.
TypedRun run_typed(const std::string& utf8) {
  std::stringbuf raw(utf8, std::ios::in);
  encoding::Utf8ToGb18030Buf converted(&raw, std::make_unique<GbkOnlyConverter>());
  std::ostringstream out, err;
  std::streambuf* old_in = std::cin.rdbuf(&converted);
  std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
  std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
  std::cin.clear();
  int status;
  {
    const TypedLineSource typed(std::cin);
    status = run_program({});
  }
  std::cin.rdbuf(old_in);
  std::cout.rdbuf(old_out);
  std::cerr.rdbuf(old_err);
  std::cin.clear();
  return {status, out.str(), err.str()};
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(TypedDialogueTest, NamesThatAreNotTheTextTypedAreAskedForAgain) {
  TempFolder folder("tavrik-typed-");
  const std::string dir = folder.path();
  std::ofstream(dir + "/data.txt") << kRecord;
  const std::string korean = u8"\uD55C\uAD6D.txt";

  const TypedRun run = run_typed(dir + "/" + korean + "\n" + dir + "/data.txt\n4\n" + dir + "/" +
                            korean + "\n" + dir + "/out.txt\n");
  EXPECT_EQ(run.status, 0);
  const std::string first = "请輸入數據文件的名字：";
  EXPECT_EQ(run.out.substr(0, 2 * first.size() + kRefusal.size()), first + kRefusal + first);
  const std::string save = "请输入你想保存到文件名\nTavrik$ ";
  const std::string end = save + kRefusal + save;
  ASSERT_GE(run.out.size(), end.size());
  EXPECT_EQ(run.out.substr(run.out.size() - end.size()), end);
  EXPECT_EQ(run.err, kReason + kReason);
  std::ifstream saved(dir + "/out.txt");
  std::stringstream contents;
  contents << saved.rdbuf();
  EXPECT_EQ(contents.str(), kRecord);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"data.txt", "out.txt"}));
}

}  // namespace
