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

#include "library/file_encoding.h"
#include "library/findings.h"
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
  // come), and keeps the file's stamp and its encoding for the save. The
  // encoding is found from the file's bytes, or given by `as`
  // (library/file_encoding.h); a UTF-8 file is read converted to GB18030.
  // With `findings`, everything the load finds in the file besides its
  // records goes there (library/findings.h): first what its bytes show
  // (scan_text), then the readers' notes in file order. Throws
  // std::bad_alloc when memory runs out.
  void load(const std::shared_ptr<const files::InputFile>& file, const RefusalSink& refusals,
            LoadObserver& progress, const LoadPlan& plan = LoadPlan(),
            ReadAs as = ReadAs::kFound, const FindingSink& findings = nullptr);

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

  // One change of change_all: the item that holds the very record `item`
  // holds is removed, or given `changed` in its place.
  struct Change {
    Library_item item;
    bool remove = false;
    Ptr<Medium> changed;

    static Change removal(const Library_item& item) { return {item, true, Ptr<Medium>()}; }
    static Change replacement(const Library_item& item, const Ptr<Medium>& changed) {
      return {item, false, changed};
    }
  };
  // Makes every change of `changes`, whose items are in catalogue order (as
  // find gives them), in one pass over the catalogue; each is a change.
  // False, with nothing changed, when an item is held by no item of the
  // catalogue in that order, or a changed record is not one add() would
  // take.
  bool change_all(const std::vector<Change>& changes);

  // Writes the whole catalogue, in the data file's encoding, to the file at
  // `path`, replacing it only once
  // the new contents are safely on disk, and refusing to replace the data
  // file once another program has replaced or changed it (save_catalogue of
  // library/catalogue_writer.h). True when saved: there are then no unsaved
  // changes. False with the reason in `reason`; the file is then as it was.
  bool save(const std::string& path, std::string* reason);

  // Writes the whole catalogue to a new file at `path` as save() writes it,
  // in `encoding`, which every later save keeps, never over anything
  // (files::create_file): kNameTaken when the name is in use, kFailed with
  // the reason in `reason`. Once created there are no unsaved changes.
  files::Created save_new(const std::string& path, std::string* reason,
                          FileEncoding encoding = FileEncoding::kGbk);

  // True once an add, a removal or a replacement has taken effect and no
  // save has succeeded since.
  bool has_unsaved_changes() const { return unsaved_changes; }

  // What the load saw of the data file: the save refuses to replace that
  // file once another program has replaced or changed it, and the rescue
  // copy is as private as it.
  const files::FileStamp& loaded_data_file() const { return data_file; }

  // The encoding the data file was read in, which every save writes: GBK
  // for a catalogue that loaded nothing.
  FileEncoding file_encoding() const { return encoding; }

  // Whether the data file was read as UTF-8, as asked, though some of its
  // bytes are not UTF-8 (a GBK file under --file-encoding=utf-8): each of
  // them was read as U+FFFD, and a save writes that in its place.
  bool read_bytes_as_replacements() const { return not_utf8; }

 private:
  std::list<Library_item> items;
  bool unsaved_changes = false;
  files::FileStamp data_file;
  FileEncoding encoding = FileEncoding::kGbk;
  bool not_utf8 = false;
};

#endif  // TAVRIK_LIBRARY_LIBRARY_H_
