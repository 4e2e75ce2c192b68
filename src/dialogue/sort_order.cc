/*
 * Keeps the typed sort order in one program-wide string. sort_requested and sort_keys read it
 * afresh at each call, so ask_sort_order must run before them. Each new answer replaces the last.
 */
#include "dialogue/sort_order.h"

#include <iostream>
#include <limits>

#include "dialogue/dialogue.h"
#include "records/kinds.h"
#include "records/lines.h"

std::string sort_order;

SortKeys sort_keys() { return parse_sort_keys(sort_order); }

bool sort_requested() { return answer_asks_for_sort(sort_order); }

void Dialogue::ask_sort_order(const Library_item& search) {
  const Ptr<Medium> record = search.record();
  std::cout << "请选择如何排序（默认为原文件顺序）" << std::endl;
  std::cout << "可用大于小于号标志，大于号为从大到小排序" << std::endl;
  for (unsigned i = 1; const Attribute* attribute = record->attribute_at(i); ++i) {
    std::cout << i << ":按" << attribute->name << "排序" << '\t';
    if (i == 4 || i == 8) std::cout << std::endl;
  }
  std::cout << std::endl;
  std::cout << "如输入\"2>3<\"为先按" << record->attribute(2, "name")
            << "进行从大到小一级排序，" << "再按" << record->attribute(3, "name")
            << "进行从小到大的二级级排序" << std::endl;
  // Otherwise read_line would meet the line end left behind a menu number and take it for an empty
  // answer, leaving the listing unsorted.
  if (line_end_pending) {
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    line_end_pending = false;
  }
  show_prompt();
  sort_order.clear();
  read_line(std::cin, sort_order);
}
