#include "shell/program.h"

#include <cstdint>
#include <iostream>
#include <string>

#include "library/library.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/load_progress.h"
#include "records/lines.h"

int run_program() {
  Library m;
  return run_program(m);
}

int run_program(Library& m) {
  try {
    std::cout << "请輸入數據文件的名字：";
    std::string fileName;
    std::cin >> fileName;
    if (fileName.empty() || files::is_directory(fileName)) return 1;
    LineFile in(fileName);
    if (!in) return 1;
    console::LoadProgress progress(files::size_of(fileName));
    std::uint64_t records = 0;
    do {
      m.read_item(in, false);
      progress.update(++records, in);
    } while (in);
    progress.finish();
    while (m.menu_step()) {
    }
    return 0;
  } catch (const console::InputEnded&) {
    return 1;
  }
}
