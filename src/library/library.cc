/*
 * Holds the catalogue as a list of shared record handles and tracks whether it has changes that no
 * save has written. Records that are read, added or put in another's place must pass worth_keeping
 * first. Removals and replacements look for an item by the identity of its record, so callers pass
 * items that share their handle with the list, such as the copies find returns. A load leaves
 * behind the file stamp and encoding that a later save hands to the writer.
 */
#include "library/library.h"

#include <algorithm>
#include <new>

#include "library/catalogue_writer.h"
#include "library/file_reasons.h"
#include "records/lines.h"

namespace {

// A title stays blank only when the input ended before it; such a record
// would not read back as itself.
bool worth_keeping(const Medium& record) {
  // A bare Medium, which an item holds when no tag was read, has an empty kind and stops at the
  // first test.
  return !record.kind().empty() && !is_blank(record.title());
}

}  // namespace

Library::Library() {}

void Library::load(const std::shared_ptr<const files::InputFile>& file, const RefusalSink& refusals,
                   LoadObserver& progress, const LoadPlan& plan, ReadAs as,
                   const FindingSink& findings) {
  const EncodingFound found = find_encoding(*file, as);
  if (findings) scan_text(*file, found, findings);
  load_catalogue(*this, file, refusals, progress, plan, found.encoding, findings);
  data_file = file->stamp();
  encoding = found.encoding;
  not_utf8 = found.not_utf8;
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
  // Each search resumes one past the last match, or it would find the same one forever; the end
  // test runs before `++iter`.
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

bool Library::change_all(const std::vector<Change>& changes) {
  for (const Change& change : changes)
    if (!change.remove && !worth_keeping(*change.changed)) return false;
  // Where each change's item is, found before anything changes.
  std::vector<std::list<Library_item>::iterator> places;
  places.reserve(changes.size());
  std::list<Library_item>::iterator it = items.begin();
  // `it` is not reset between changes: with items a, b, c, changes for c and then a fail, since
  // the search for a starts past c. Two changes for one item fail likewise.
  for (const Change& change : changes) {
    while (it != items.end() && !it->holds_same_record(change.item)) ++it;
    if (it == items.end()) return false;
    places.push_back(it++);
  }
  // Erasing from a std::list leaves iterators to its other elements valid, so the places found
  // above still hold.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].remove)
      items.erase(places[i]);
    else
      *places[i] = changes[i].changed;
  }
  if (!changes.empty()) unsaved_changes = true;
  return true;
}

bool Library::save(const std::string& path, std::string* reason) {
  if (!save_catalogue(path, items, reason, &data_file, WritePlan(), encoding)) return false;
  unsaved_changes = false;
  return true;
}

files::Created Library::save_new(const std::string& path, std::string* reason,
                                 FileEncoding encoding) {
  files::Failure failure;
  files::Created created;
  try {
    created = files::create_file(
        path,
        [this, encoding](std::ostream& out) {
          write_catalogue(out, items, encoding, WritePlan());
        },
        &failure);
  } catch (const std::bad_alloc&) {
    if (reason) *reason = path + ": out of memory";
    return files::Created::kFailed;
  }
  if (created == files::Created::kFailed && reason) *reason = reason_of(failure);
  if (created != files::Created::kCreated) return created;
  // Reached only once the file exists; a name in use or a failure keeps the old encoding.
  this->encoding = encoding;
  unsaved_changes = false;
  return created;
}
