#include "library/library.h"

#include <iostream>

#include "library/catalogue_writer.h"
#include "platform/console.h"
#include "platform/files.h"
#include "records/lines.h"

Library::Library() {}

std::istream& Library::read_item(std::istream& is, bool prompt) {
  if (prompt) console::clear_screen();
  Library_item item(is, prompt);
  // A title stays blank only when the input ended before it; such a record
  // would not read back as itself.
  if (!item.kind_name().empty() && !is_blank(item.record()->title())) {
    items.push_back(item);
    if (prompt) unsaved_changes = true;
  }
  return is;
}

void Library::load(const std::shared_ptr<const files::InputFile>& file,
                   const RefusalSink& refusals, LoadObserver& progress, const LoadPlan& plan) {
  load_catalogue(*this, file, refusals, progress, plan);
  data_file = file->stamp();
}

void Library::save() {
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
    if (save_catalogue(outFile, items, &reason, &data_file)) {
      unsaved_changes = false;
      return;
    }
    std::cerr << "tavrik: not saved: " << reason << std::endl;
    report_invalid_input();
  }
}
