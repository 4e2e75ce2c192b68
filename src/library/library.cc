#include "library/library.h"

#include <algorithm>

#include "library/catalogue_writer.h"
#include "records/lines.h"

namespace {

// A title stays blank only when the input ended before it; such a record
// would not read back as itself.
bool worth_keeping(const Medium& record) {
  return !record.kind().empty() && !is_blank(record.title());
}

}  // namespace

Library::Library() {}

void Library::load(const std::shared_ptr<const files::InputFile>& file, const RefusalSink& refusals,
                   LoadObserver& progress, const LoadPlan& plan) {
  load_catalogue(*this, file, refusals, progress, plan);
  data_file = file->stamp();
}

std::istream& Library::read_item(std::istream& is) {
  Library_item item(is, false);
  if (worth_keeping(*item.record())) items.push_back(item);
  return is;
}

bool Library::add(const Library_item& item) {
  if (!worth_keeping(*item.record())) return false;
  items.push_back(item);
  unsaved_changes = true;
  return true;
}

std::istream& Library::add_item(std::istream& is, bool prompt) {
  add(Library_item(is, prompt));
  return is;
}

std::vector<Library_item> Library::find(const Library_item& search) const {
  std::vector<Library_item> found;
  for (std::list<Library_item>::const_iterator iter = items.begin();
       (iter = std::find(iter, items.end(), search)) != items.end(); ++iter)
    found.push_back(*iter);
  return found;
}

bool Library::remove(const Library_item& item) {
  for (std::list<Library_item>::iterator it = items.begin(); it != items.end(); ++it) {
    if (it->holds_same_record(item)) {
      items.erase(it);
      unsaved_changes = true;
      return true;
    }
  }
  return false;
}

bool Library::replace(const Library_item& item, const Ptr<Medium>& changed) {
  if (!worth_keeping(*changed)) return false;
  for (Library_item& held : items) {
    if (held.holds_same_record(item)) {
      held = changed;
      unsaved_changes = true;
      return true;
    }
  }
  return false;
}

bool Library::save(const std::string& path, std::string* reason) {
  if (!save_catalogue(path, items, reason, &data_file)) return false;
  unsaved_changes = false;
  return true;
}
