/*
 * One pass clears the screen, prints the framed menu, runs the chosen command and tells the caller
 * whether to go on.
 */
#include "shell/menu.h"

#include <iostream>
#include <stdexcept>

#include "library/library.h"
#include "picture/picture.h"
#include "platform/console.h"

std::vector<std::string> main_menu_lines() {
  return {"1.新增一個物品；", "2.刪除物品；", "3.顯示滿足搜索條件的物品；",
          "4.退出。"};
}

bool Library::menu_step() {
  console::clear_screen();
  static const std::vector<std::string> lines = main_menu_lines();
  static const Picture menu = frame(Picture(lines));
  std::cout << menu << std::endl;

  // A 0 is an answer not taken: it is reported and another is read, so the switch sees only
  // nonzero choices.
  unsigned choice;
  while ((choice = read_number(4)) == 0) report_invalid_input();
  switch (choice) {
    case 1:
      read_item(std::cin, true);
      break;
    case 2:
      show_matching(true);
      break;
    case 3:
      show_matching(false);
      break;
    case 4:
      save();
      // Reached only once save() returns; an exception from it skips this.
      return false;
    default:
      throw std::domain_error("May be the compute is bad!");
  }
  // The pause: the first character is usually the line end the command left.
  std::cin.get();
  std::cin.get();
  return true;
}
