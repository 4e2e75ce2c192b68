/*
 * Each call of menu_step carries out one menu pass and returns whether another should follow.
 * Choices 1 to 4 lead to the add, the listing with or without deletion, or the save. End of input
 * leaves read_number and save as console::InputEnded, which breaks off their repeated questions.
 */
#include "dialogue/menu.h"

#include <iostream>
#include <stdexcept>
#include <string>

#include "dialogue/dialogue.h"
#include "picture/picture.h"
#include "platform/console.h"
#include "records/lines.h"

std::vector<std::string> main_menu_lines() {
  return {"1.新增一個物品；", "2.刪除物品；", "3.顯示滿足搜索條件的物品；",
          "4.退出。"};
}

bool Dialogue::menu_step() {
  console::clear_screen();
  static const std::vector<std::string> lines = main_menu_lines();
  static const Picture menu = frame(Picture(lines));
  std::cout << menu << std::endl;

  // read_number gives 0 for anything outside 1 to 4, so the default below is not reached.
  unsigned choice;
  while ((choice = read_number(4)) == 0) report_invalid_input();
  switch (choice) {
    case 1:
      add_item();
      break;
    case 2:
      show_matching(true);
      break;
    case 3:
      show_matching(false);
      break;
    case 4:
      // save returns only once the file is written, so a failed write cannot end the menu loop.
      save();
      return false;
    default:
      throw std::domain_error("May be the compute is bad!");
  }
  // The pause: the first character is usually the line end the command left.
  std::cin.get();
  // Holds the output on screen until another character comes, since the next pass clears it.
  std::cin.get();
  return true;
}

void Dialogue::add_item() {
  console::clear_screen();
  catalogue.add_item(std::cin, true);
}

void Dialogue::save() {
  for (;;) {
    std::cout << "请输入你想保存到文件名" << std::endl;
    show_prompt();
    std::string outFile;
    if (!read_word(std::cin, outFile)) throw console::InputEnded();
    // A name that is not the one typed would name another file.
    if (!last_read_held(std::cin)) {
      report_invalid_input();
      continue;
    }
    std::string reason;
    if (catalogue.save(outFile, &reason)) return;
    std::cerr << "tavrik: not saved: " << reason << std::endl;
    report_invalid_input();
  }
}

void Dialogue::write_refusal(std::uint64_t, std::string_view question) {
  std::cout << refusal_text() << std::endl << question;
}
