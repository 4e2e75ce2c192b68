#include "commands/list.h"

#include <sstream>

#include "commands/catalogue_file.h"
#include "library/library.h"

namespace {

const options::Spec kOptions[] = {
    {"format", true},
};

const char* const kOperands[] = {"data file"};

int run_list(const Invocation& invocation) {
  Library m;
  if (const int status = load_data_file(invocation, m); status != kStatusDone) return status;
  std::ostream& out = invocation.streams().text;
  std::size_t n = 0;
  std::ostringstream shown;
  for (const Library_item& item : m.contents()) {
    shown.str(std::string());
    shown << ++n;
    item.record()->display(shown);
    out << shown.str();
  }
  out << std::flush;
  return n > 0 ? kStatusDone : kStatusNone;
}

}  // namespace

const Command kListCommand = {
    "list",
    "列出滿足條件的物品，可寫成 CSV 或 JSON",
    "用法：tavrik list 數據文件 [選項]...\n"
    "列出數據文件中滿足條件的每個物品，不分頁。\n"
    "\n"
    "      --help      顯示本說明並退出\n"
    "\n"
    "退出狀態：0 表示至少一個物品滿足條件；1 表示沒有；\n"
    "2 表示命令行有誤或數據文件無法讀取。\n",
    kOptions,
    sizeof kOptions / sizeof kOptions[0],
    kOperands,
    1,
    run_list,
};
