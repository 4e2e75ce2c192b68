// Library: the catalogue held in memory for one run, apart from any front
// end. It loads a data file, holds the items in their order, adds, finds,
// removes and replaces items, and saves to a named file; it reads and writes
// no console. The dialogue (dialogue/) is one front end over it; the loader
// (library/loader.h) fills it through read_item and take_items, and
// library/sort_items.h sorts the items a search found.
#ifndef TAVRIK_LIBRARY_LIBRARY_H_
#define TAVRIK_LIBRARY_LIBRARY_H_

#include <istream>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "library/library_item.h"
#include "library/loader.h"
#include "platform/files.h"
#include "util/ptr.h"

class Library {
 public:
  Library();

  // Loads the data file `file`, open and unread, into this catalogue, which
  // is empty (load_catalogue in library/loader.h: its refusals go to
  // `refusals` with their lines' numbers, `progress` is told how far it has
  // come), and keeps the file's stamp for the save. Throws std::bad_alloc
  // when memory runs out.
  void load(const std::shared_ptr<const files::InputFile>& file, const RefusalSink& refusals,
            LoadObserver& progress, const LoadPlan& plan = LoadPlan());

  // Reads one record of the data file from `is` (no questions) and appends
  // it when it is of a known kind and has a title. The data file's records
  // are no change. Returns `is`, whose state tells the caller whether to go
  // on.
  std::istream& read_item(std::istream& is);

  // Moves every item of `piece` to the end of this catalogue, in order,
  // leaving `piece` empty: the loader reads a large file in pieces.
  void take_items(Library& piece) { items.splice(items.end(), piece.items); }

  // Appends `item` when its record is of a known kind and has a title (a
  // record whose reading ended before its title has none); that is a change.
  // False, with nothing changed, otherwise.
  bool add(const Library_item& item);

  // Reads one record from `is` as Library_item(is, prompt) does and adds it
  // as add() does. With `prompt` the record's readers write their questions
  // (on standard output); the catalogue itself writes nothing. Returns `is`.
  std::istream& add_item(std::istream& is, bool prompt);

  // Every item, in order: the data file's, then those added.
  const std::list<Library_item>& contents() const { return items; }

  // Copies of the items that meet the conditions of `search` (the match
  // test, Library_item::operator==), in catalogue order; each shares its
  // record with the item it copies. Whatever the match test writes goes
  // where `search` says.
  std::vector<Library_item> find(const Library_item& search) const;

  // Removes the item that holds the very record `item` holds, even when
  // another agrees with it in every field; that is a change. False when no
  // item holds it.
  bool remove(const Library_item& item);

  // Records are never changed in place: the item that holds the very record
  // `item` holds is given `changed` instead, a changed copy, in the same
  // place; that is a change. False, with nothing changed, when no item holds
  // it or `changed` is not a record add() would take.
  bool replace(const Library_item& item, const Ptr<Medium>& changed);

  // Writes the whole catalogue to the file at `path`, replacing it only once
  // the new contents are safely on disk, and refusing to replace the data
  // file once another program has replaced or changed it (save_catalogue of
  // library/catalogue_writer.h). True when saved: there are then no unsaved
  // changes. False with the reason in `reason`; the file is then as it was.
  bool save(const std::string& path, std::string* reason);

  // True once an add, a removal or a replacement has taken effect and no
  // save has succeeded since.
  bool has_unsaved_changes() const { return unsaved_changes; }

  // What the load saw of the data file: the save refuses to replace that
  // file once another program has replaced or changed it, and the rescue
  // copy is as private as it.
  const files::FileStamp& loaded_data_file() const { return data_file; }

 private:
  std::list<Library_item> items;
  bool unsaved_changes = false;
  files::FileStamp data_file;
};

#endif  // TAVRIK_LIBRARY_LIBRARY_H_
