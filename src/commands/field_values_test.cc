/*
 * Checks that records survive the trip from values to record to data-file lines and back, and that
 * each sort of bad value gets its own refusal text. Two helpers keep the cases short: named places
 * values by field name, and written gives a record's saved form. The expected lines spell out
 * every default, so a change to a default in the records must be made here too.
 */
#include "commands/field_values.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Fields not named stay empty, which make_record turns into defaults. Each name must be a real
// field, since find_field's result is used without a check for null.
std::vector<std::string> named(std::vector<std::pair<const char*, std::string>> pairs) {
  std::vector<std::string> values(all_fields().size());
  for (const auto& [name, value] : pairs) values[find_field(name)->index] = value;
  return values;
}

// The saved form ends in an empty line after the last field, hence the double line end in the
// expected texts.
std::string written(const Medium& record) {
  std::ostringstream out;
  record.write(out);
  return out.str();
}

TEST(FieldValuesTest, ARecordMadeFromItsValuesIsWhatTheLoadReads) {
  // Each kind with every field given, and with none but the title given:
  // the values of the record made are those its data-file lines give, the
  // defaults written out as any save writes them.
  const struct {
    const Kind* kind;
    std::vector<std::pair<const char*, std::string>> given;
    const char* lines;
  } cases[] = {
      {&kBook,
       {{"title", "T"}, {"author", "A"}, {"rating", "R"}, {"status", "CHECKED_OUT"},
        {"publisher", "P"}, {"isbn", "I"}, {"year", "1"}, {"pages", "4294967295"},
        {"country", "ignored, a book has none"}},
       "BOOK\nT\nA\nR\nCHECKED_OUT\nP\nI\n1\n4294967295\n\n"},
      {&kBook, {{"title", "T"}},
       "BOOK\nT\nIlvar Sentrow\nGENERAL\nAVAILABLE\nqvx\n12345678901\n1987\n1208\n\n"},
      {&kPainting,
       {{"title", " T "}, {"country", "C"}, {"length", "0"}, {"width", "2"}},
       "PAINTING\n T \nIlvar Sentrow\nGENERAL\nAVAILABLE\nC\n0\n2\n\n"},
      {&kVideo, {{"title", "T"}, {"producer", "P"}, {"year", "2000"}, {"duration", "9"}},
       "VIDEO\nT\nIlvar Sentrow\nGENERAL\nAVAILABLE\nP\n2000\n9\n\n"},
  };
  // A given 0 must stay 0 and not turn into a default, as the painting's length shows, and the
  // blanks around its title must be kept. The country given to the first book must leave no trace.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const Ptr<Medium> record = make_record(*c.kind, named(c.given));
    // Kinds are compared by address, so the record must point to the very table it was made from.
    EXPECT_EQ(record->kind_table(), c.kind);
    EXPECT_EQ(written(*record), c.lines);
    // values_of gives the lines back, by field; the kind's tag at its place.
    const std::vector<std::string> values = values_of(*record);
    EXPECT_EQ(values[find_field("kind")->index], c.kind->tag);
    // The second trip starts from values with the defaults already filled in, and must give the
    // same lines again.
    EXPECT_EQ(written(*make_record(*c.kind, values)), c.lines);
    for (const Field& field : all_fields()) {
      // For fields that the kind lacks, values_of must give empty strings; for the first book this
      // includes the country that was passed in.
      if (kind_has(*c.kind, field)) continue;
      EXPECT_EQ(values[field.index], "") << field.name;
    }
  }
}

// Two numbers fail for different reasons: 4294967296 has ten digits but is too large, while
// 12345678901 is refused for its eleven digits alone. With three leading zeros 4294967295 still
// passes. Only the title has its own wording for blanks.
TEST(FieldValuesTest, TheChecksOfAValue) {
  const struct {
    const char* field;
    std::string value;
    const char* refusal;
  } cases[] = {
      {"title", "x", ""},
      {"title", "\t", ""},  // a tab is no blank
      {"title", "", "an empty value"},
      {"title", "  ", "a blank title"},
      {"author", "  ", "a value of blanks alone"},
      {"author", "a\rb", "a value with a line break"},
      {"isbn", "a\n", "a value with a line break"},
      {"year", "0", ""},
      {"year", "4294967295", ""},
      {"year", "0004294967295", ""},
      {"year", "4294967296", "not a number from 0 to 4294967295"},
      {"year", "12345678901", "not a number from 0 to 4294967295"},
      {"year", " 1", "not a number from 0 to 4294967295"},
      {"year", "1e3", "not a number from 0 to 4294967295"},
      {"status", "AVAILABLE", ""},
      {"status", "CHECKED_OUT", ""},
      {"status", "checked_out", "neither AVAILABLE nor CHECKED_OUT"},
      {"kind", "BOOK", "the kind, which no value changes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value);
    EXPECT_EQ(value_refusal(*find_field(c.field), c.value), c.refusal);
  }
}

}  // namespace
