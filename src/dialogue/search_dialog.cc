#include "dialogue/search_dialog.h"

#include <iostream>

#include "dialogue/dialogue.h"
#include "picture/picture.h"
#include "platform/console.h"
#include "records/kinds.h"
#include "search/search_records.h"

std::vector<std::string> search_kind_menu() {
  std::vector<std::string> lines;
  for (const Kind* kind : kKinds)
    lines.push_back(std::to_string(lines.size() + 1) + ".搜索" + kind->name + "；");
  return lines;
}

std::vector<std::string> search_attribute_menu(const Library_item& item) {
  std::vector<std::string> lines{"1.不選擇；"};
  const Ptr<Medium> record = item.record();
  for (unsigned i = 1; const Attribute* attribute = record->attribute_at(i); ++i)
    lines.push_back(std::to_string(i + 1) + ".增加搜索属性" + attribute->name + "；");
  return lines;
}

void Dialogue::choose_search_kind(Library_item& searchItem) {
  static const std::vector<std::string> lines = search_kind_menu();
  static const Picture menu = frame(Picture(lines));
  std::cout << menu << std::endl;
  std::cout << "請輸入你要搜索的哪類物品" << std::endl;
  unsigned n;
  while ((n = read_number(lines.size())) == 0) report_invalid_input();
  searchItem = Ptr<Medium>(new_search_record(*kKinds[n - 1], &std::cout));
}

unsigned Dialogue::choose_search_attribute(const Library_item& searchItem) {
  console::clear_screen();
  const std::vector<std::string> lines = search_attribute_menu(searchItem);
  std::cout << frame(Picture(lines)) << std::endl;
  unsigned n;
  while ((n = read_number(lines.size())) == 0) report_invalid_input();
  return n;
}

// Pick n of the attribute menu is attribute n - 1 of the search record's
// kind; pick 1 is none.
void Dialogue::read_search_value(Library_item& searchItem, unsigned n) {
  // After pick 1 and after the status choice (pick 5), which reads a number,
  // the line end behind the last number typed is still unread; the
  // sort-order prompt drops it.
  line_end_pending = (n == 1 || n == 5);
  // The character after the menu number, normally its line end; the title
  // reader (pick 2) drops it itself.
  if (n > 2) std::cin.get();
  if (n == 1) return;
  const Ptr<Medium> record = searchItem.record();
  if (const Attribute* attribute = record->attribute_at(n - 1))
    attribute->read_condition(*record, std::cin);
}
