#include "commands/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = options::Parsed::Kind;

const std::vector<options::Option> kKnownOptions = {
    {"format", true}, {"sort", true}, {"where", true}, {"kind", true},
    {"all", false},   {"help", false}, {"sorted", false},
};

// What a parse gives, one word each: "--name=value" for an option (the name
// in full, as it was found), "operand" for an operand, "!message" for the
// error, each with "@index" and, where the value is elsewhere, "/value_index".
std::vector<std::string> parsed(const std::vector<std::string>& arguments) {
  std::vector<std::string> words;
  for (const options::Parsed& p : options::parse(arguments, kKnownOptions)) {
    std::string word;
    switch (p.kind) {
      case Kind::kOption:
        word = std::string("--") + p.option->name + (p.option->takes_value ? "=" + p.value : "");
        break;
      case Kind::kOperand:
        word = p.value;
        break;
      case Kind::kError:
        word = "!" + p.value;
        break;
    }
    word += "@" + std::to_string(p.index);
    if (p.value_index != p.index) word += "/" + std::to_string(p.value_index);
    words.push_back(word);
  }
  return words;
}

struct Case {
  std::vector<std::string> arguments;
  std::vector<std::string> parsed;
};

TEST(OptionsTest, OptionsValuesAndOperandsInOrder) {
  const Case cases[] = {
      {{}, {}},
      {{"data.txt"}, {"data.txt@0"}},
      // A value after '=' or in the next argument, whatever that holds.
      {{"--format=csv"}, {"--format=csv@0"}},
      {{"--format", "csv"}, {"--format=csv@0/1"}},
      {{"--where", "--all"}, {"--where=--all@0/1"}},
      {{"--where", "-"}, {"--where=-@0/1"}},
      {{"--where=title=a=b"}, {"--where=title=a=b@0"}},
      {{"--format="}, {"--format=@0"}},
      {{"--where", ""}, {"--where=@0/1"}},
      // Operands before, after and between the options.
      {{"a", "--all", "b", "--kind=book", "c"},
       {"a@0", "--all@1", "b@2", "--kind=book@3", "c@4"}},
      // Abbreviations: any prefix that names one option; an exact name
      // wins over the longer names it begins.
      {{"--fo=json"}, {"--format=json@0"}},
      {{"--f", "json"}, {"--format=json@0/1"}},
      {{"--w=year=1", "--k", "video", "--a"}, {"--where=year=1@0", "--kind=video@1/2", "--all@3"}},
      {{"--sort=-year"}, {"--sort=-year@0"}},
      {{"--sorted"}, {"--sorted@0"}},
      // "--" ends the options and is no operand; after it everything is.
      {{"--", "--all", "-x", "--"}, {"--all@1", "-x@2", "--@3"}},
      {{"--all", "--"}, {"--all@0"}},
      {{"-"}, {"-@0"}},
      {{"--kind", "--", "x"}, {"--kind=--@0/1", "x@2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(parsed(c.arguments), c.parsed);
  }
}

TEST(OptionsTest, TheFirstErrorEndsTheList) {
  const Case cases[] = {
      {{"--bogus"}, {"!unrecognized option '--bogus'@0"}},
      {{"--bogus=1"}, {"!unrecognized option '--bogus=1'@0"}},
      {{"--=x"}, {"!unrecognized option '--=x'@0"}},
      {{"--formats"}, {"!unrecognized option '--formats'@0"}},
      {{"--so"}, {"!option '--so' is ambiguous; possibilities: '--sort' '--sorted'@0"}},
      {{"--s=x"}, {"!option '--s' is ambiguous; possibilities: '--sort' '--sorted'@0"}},
      {{"--all=yes"}, {"!option '--all' doesn't allow an argument@0"}},
      {{"--a="}, {"!option '--all' doesn't allow an argument@0"}},
      {{"a", "--format"}, {"a@0", "!option '--format' requires an argument@1"}},
      {{"--fo"}, {"!option '--format' requires an argument@0"}},
      {{"-x"}, {"!invalid option -- 'x'@0"}},
      {{"-all"}, {"!invalid option -- 'a'@0"}},
      // Nothing after the error is read, whatever it is.
      {{"--all", "-x", "--help", "b"}, {"--all@0", "!invalid option -- 'x'@1"}},
      {{"--help", "--bogus"}, {"--help@0", "!unrecognized option '--bogus'@1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(parsed(c.arguments), c.parsed);
  }
}

}  // namespace
