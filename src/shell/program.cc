#include "shell/program.h"

#include <cstdint>
#include <iostream>
#include <string>

#include "library/library.h"
#include "library/loader.h"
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
    const std::uint64_t size = files::size_of(fileName);
    console::LoadProgress progress(size);
    load_catalogue(m, fileName, size, in, progress);
    progress.finish();
    while (m.menu_step()) {
    }
    return 0;
  } catch (const console::InputEnded&) {
    return 1;
  }
}
