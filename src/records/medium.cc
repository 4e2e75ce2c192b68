/*
 * Reads the four common fields of a record, writes them back in the same order, and looks up
 * attributes in the kind's table or in the common rows. The text, status and number readers share
 * read_line_or_default, which repeats the question until a line is accepted and then fills in the
 * default. The title has its own loop, because a blank title is refused instead of defaulted.
 * read_common and write_common must keep the same field order, or written records would read back
 * shifted.
 */
#include "records/medium.h"

#include <iostream>
#include <limits>
#include <string_view>

#include "platform/console.h"
#include "records/kinds.h"
#include "records/lines.h"

namespace {

const char* const kTitleQuestion = "輸入標題:";
const char* const kStatusQuestion = "輸入狀態（默認值為“AVAILABLE”）:";
const char* const kStatusChoiceQuestion = "輸入狀態（1为可用，0为已借出）:";

}  // namespace

Medium::Medium() : available_(true), status_criterion_(false) {}

Medium::~Medium() {}

// Passes the bare stream buffer down, so the formatting flags of `os` play no part.
void Medium::write(std::ostream& os) const { write_common(*os.rdbuf()); }

void Medium::display() const { display_common(); }

void Medium::TEST_input_common(std::istream& is) {
  // read_common never touches this flag, so a condition set earlier would otherwise survive.
  status_criterion_ = false;
  read_common(is, true);
}

const Attribute* Medium::attribute_at(unsigned index) const {
  if (const Kind* kind = kind_table()) return kind->attribute(index);
  // Rows count from 1 but the array from 0: index 4 takes element 3, while 0 and 5 give null.
  return index >= 1 && index <= 4 ? &kCommonAttributes[index - 1] : nullptr;
}

std::string Medium::attribute(unsigned index, std::string column) const {
  const bool name = column == "name";
  const bool type = column == "type";
  // The column is checked before the index, so a wrong column gives this text even for index 0.
  if (!name && !type && column != "data") return "Only to not warning!";
  if (const Attribute* row = attribute_at(index)) {
    if (name) return row->name;
    if (type) return type_name(row->type);
    return row->value(*this);
  }
  // Past its table a kind's attributes end; index 0, and any index past 4
  // of a bare Medium, no kind has.
  return index != 0 && kind_table() ? "越界了！" : "不可能！";
}

void Medium::read_line_or_default(std::istream& is, std::string& target,
                                  const char* def, const char* question) {
  while (read_line(is, target) && !last_read_held(is)) {
    if (!refuse_line(is, question)) break;
  }
  if (is_blank(target)) target = def;
  // A long line, blank or not, leaves no room behind.
  fit(target);
}

void Medium::read_number_or_default(std::istream& is, unsigned& target,
                                    unsigned def, const char* question) {
  std::string line;
  // The empty default keeps a blank line blank, so the next step can tell it from a typed 0.
  read_line_or_default(is, line, "", question);
  target = is_blank(line) ? def : leading_number(line);
}

void Medium::read_title(std::istream& is, bool prompt) {
  if (prompt) {
    // The line end left by the answer just before (the kind word or a menu
    // number).
    is.get();
    std::cout << kTitleQuestion;
  } else {
    // The rest of the line that held the media type tag.
    skip_line(is);
  }
  while (read_line(is, title_) && (is_blank(title_) || !last_read_held(is))) {
    if (!refuse_line(is, kTitleQuestion)) break;
  }
  fit(title_);
}

void Medium::read_author(std::istream& is, bool prompt) {
  const char* const question = "輸入作者（默認值為“Ilvar Sentrow”）:";
  if (prompt) std::cout << question;
  read_line_or_default(is, author_, "Ilvar Sentrow", question);
}

void Medium::read_rating(std::istream& is, bool prompt) {
  const char* const question = "輸入評級（默認值為“GENERAL”）:";
  if (prompt) std::cout << question;
  read_line_or_default(is, rating_, "GENERAL", question);
}

void Medium::read_status(std::istream& is, bool prompt) {
  if (prompt) std::cout << kStatusQuestion;
  for (;;) {
    std::string word;
    // A blank line or ended input arrives here as "AVAILABLE", which ends the loop.
    read_line_or_default(is, word, "AVAILABLE", kStatusQuestion);
    const std::string_view answer = word;
    if (answer == "AVAILABLE") {
      available_ = true;
      return;
    }
    if (answer == "CHECKED_OUT") {
      available_ = false;
      return;
    }
    if (!refuse_line(is, kStatusQuestion)) return;
  }
}

void Medium::read_status_choice(std::istream& is) {
  std::cout << kStatusChoiceQuestion;
  // Set before the first read, so the condition stays on even when InputEnded is thrown.
  status_criterion_ = true;
  for (;;) {
    int choice;
    if (is >> choice) {
      if (choice == 0 || choice == 1) {
        available_ = (choice == 1);
        return;
      }
    } else {
      // Checked before clear(), which would erase the end-of-input state and hide it.
      if (is.eof()) throw console::InputEnded();
      is.clear();
      // Drops the rest of the bad line, so "abc def" costs one refusal, not two.
      is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    if (!refuse_line(is, kStatusChoiceQuestion)) return;
  }
}

std::istream& Medium::read_common(std::istream& is, bool prompt) {
  read_title(is, prompt);
  if (prompt) std::cout << "以下內容如使用默認值可直接按回車" << std::endl;
  read_author(is, prompt);
  read_rating(is, prompt);
  read_status(is, prompt);
  return is;
}

void Medium::write_common(std::streambuf& out) const {
  write_line(out, title_);
  write_line(out, author_);
  write_line(out, rating_);
  write_line(out, available_ ? "AVAILABLE" : "CHECKED_OUT");
}

void Medium::display_common() const {
  std::cout << "標題:《" << title_ << "》" << std::endl;
  std::cout << "作者:" << author_ << " 評級:" << rating_ << " 借出狀態:"
            << (available_ ? "可用" : "已借出") << std::endl;
}
