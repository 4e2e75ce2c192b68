/*
 * Runs the console side of a search, filling one search record step by step. The kind is chosen
 * first, since the later steps work on the record held by the item and take their attribute names
 * from it. The number returned by the attribute menu goes to the step that reads one condition
 * into that record. The sort order is kept as typed in sort_order, and line_end_pending tells that
 * step whether to drop an unread line end first.
 */
#include "search/search_dialog.h"

#include <iostream>
#include <limits>
#include <stdexcept>

#include "library/library.h"
#include "picture/picture.h"
#include "platform/console.h"
#include "records/lines.h"
#include "search/search_records.h"
#include "search/sort_order.h"

std::vector<std::string> search_kind_menu() {
  return {"1.搜索Book；", "2.搜索Video；", "3.搜索Painting；"};
}

// Pick 1 adds no condition, so attribute i stands at pick i + 1: the rating, attribute 3, is pick
// 4. read_search_value relies on this numbering.
std::vector<std::string> search_attribute_menu(const Library_item& item) {
  std::vector<std::string> lines{"1.不選擇；"};
  const Ptr<Medium> record = item.record();
  for (unsigned i = 1; i <= 8; ++i) {
    const std::string name = record->attribute(i, "name");
    // A kind with fewer than eight attributes ends the list here; the text must equal what
    // attribute returns for a number out of range.
    if (name == "越界了！") break;
    lines.push_back(std::to_string(i + 1) + ".增加搜索属性" + name + "；");
  }
  return lines;
}

void Library::choose_search_kind(Library_item& searchItem) {
  static const std::vector<std::string> lines = search_kind_menu();
  static const Picture menu = frame(Picture(lines));
  std::cout << menu << std::endl;
  std::cout << "請輸入你要搜索的哪類物品" << std::endl;
  unsigned n;
  while ((n = read_number(3)) == 0) report_invalid_input();
  switch (n) {
    case 1:
      searchItem = Ptr<Medium>(new SearchBook);
      break;
    case 2:
      searchItem = Ptr<Medium>(new SearchVideo);
      break;
    case 3:
      searchItem = Ptr<Medium>(new SearchPainting);
      break;
    default:
      throw std::domain_error("May be the compute is bad!");
  }
}

unsigned Library::choose_search_attribute(const Library_item& searchItem) {
  console::clear_screen();
  const std::vector<std::string> lines = search_attribute_menu(searchItem);
  std::cout << frame(Picture(lines)) << std::endl;
  unsigned n;
  while ((n = read_number(lines.size())) == 0) report_invalid_input();
  return n;
}

// Each call sets line_end_pending anew, so the last pick before the sort order decides.
void Library::read_search_value(Library_item& searchItem, unsigned n) {
  // After picks 1 and 5 the line end behind the last number typed is still
  // unread; the sort-order prompt drops it.
  line_end_pending = (n == 1 || n == 5);
  // The character after the menu number, normally its line end; the title
  // reader drops it itself.
  if (n > 2) std::cin.get();
  const Ptr<Medium> record = searchItem.record();
  switch (n) {
    case 1:
      return;
    case 2:
      record->read_title(std::cin, true);
      return;
    case 3:
      record->read_author(std::cin, true);
      return;
    case 4:
      record->read_rating(std::cin, true);
      return;
    case 5:
      record->read_status_choice(std::cin);
      return;
  }
  // From pick 6 on, the same number means another field for each kind: 7 is the ISBN of a Book,
  // the length of a Painting and the year of a Video.
  const std::string kind = searchItem.kind_name();
  if (kind == "Book") {
    switch (n) {
      case 6: record->read_publisher(std::cin, true); break;
      case 7: record->read_isbn(std::cin, true); break;
      case 8: record->read_year(std::cin, true); break;
      case 9: record->read_pages(std::cin, true); break;
    }
  } else if (kind == "Painting") {
    switch (n) {
      case 6: record->read_country(std::cin, true); break;
      case 7: record->read_length(std::cin, true); break;
      case 8: record->read_width(std::cin, true); break;
    }
  } else if (kind == "Video") {
    switch (n) {
      case 6: record->read_producer(std::cin, true); break;
      case 7: record->read_year(std::cin, true); break;
      case 8: record->read_duration(std::cin, true); break;
    }
  }
}

// Attributes are numbered from 1 here, one lower than in the attribute menu: the author is 2, not
// 3.
void Library::ask_sort_order(const Library_item& search) {
  const Ptr<Medium> record = search.record();
  std::cout << "请选择如何排序（默认为原文件顺序）" << std::endl;
  std::cout << "可用大于小于号标志，大于号为从大到小排序" << std::endl;
  for (unsigned i = 1; i <= 8; ++i) {
    const std::string name = record->attribute(i, "name");
    if (name == "越界了！") break;
    std::cout << i << ":按" << name << "排序" << '\t';
    if (i == 4 || i == 8) std::cout << std::endl;
  }
  std::cout << std::endl;
  std::cout << "如输入\"2>3<\"为先按" << record->attribute(2, "name")
            << "进行从大到小一级排序，" << "再按" << record->attribute(3, "name")
            << "进行从小到大的二级级排序" << std::endl;
  // Without this, read_line would meet the leftover line end and take it for an empty answer.
  if (line_end_pending) {
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    line_end_pending = false;
  }
  show_prompt();
  sort_order.clear();
  read_line(std::cin, sort_order);
}
