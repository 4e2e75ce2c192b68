// Commands 2 and 3: search, sort, page through the matches and, for command
// 2, delete the entry the user picks.

#include <iostream>

#include "dialogue/dialogue.h"
#include "dialogue/sort_order.h"
#include "library/sort_items.h"
#include "platform/console.h"

void Dialogue::show_matching(bool for_delete) {
  console::clear_screen();
  Library_item searchItem;
  choose_search_kind(searchItem);
  for (int pass = 0; pass < 2; ++pass) {
    unsigned n = choose_search_attribute(searchItem);
    read_search_value(searchItem, n);
  }

  matches = catalogue.find(searchItem);

  ask_sort_order(searchItem);
  if (sort_requested()) sort_items(matches, sort_keys());

  unsigned bound = 5;
  for (;;) {
    console::clear_screen();
    std::vector<Library_item>::size_type p = 0;
    for (; p < matches.size() && p + 1 < bound; ++p) {
      std::cout << p + 1;
      matches[p].record()->display();
    }
    if (p == matches.size()) break;
    std::cout << "--more--";
    char x;
    if (!(std::cin >> x)) break;
    std::cin.get();
    if (x != 'Y' && x != 'y') break;
    bound += 5;
  }

  if (for_delete) delete_chosen();
  matches.clear();
}

void Dialogue::delete_chosen() {
  if (matches.empty()) {
    std::cout << "您搜索的记录不存在" << std::endl;
    return;
  }
  std::cout << "请输入你希望删除记录项，从1～" << matches.size()
            << "，0为不删除而返回。" << "注意此操作不可恢复！" << std::endl;
  unsigned k;
  for (;;) {
    if (!read_unsigned(k)) continue;
    if (k == 0) return;
    if (k <= matches.size()) break;
  }
  // Entry k shares its record with exactly one item of the catalogue: that
  // one goes, even when an earlier item agrees with it in every field.
  catalogue.remove(matches[k - 1]);
  matches.erase(matches.begin() + (k - 1));
  std::cout << k << "记录项已被删除！" << std::endl;
}
