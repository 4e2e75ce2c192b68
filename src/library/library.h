// Library: the catalogue held in memory for one run, and the dialogue that
// works on it. Its members are defined in several files, named below over
// each group: the collection's own operations (adding, saving, listing and
// deleting) in library/, the menu pass and the number input in shell/, the
// search dialog and the sort-order prompt in search/. The loader
// (library/loader.h) fills it through read_item and take_items.
#ifndef TAVRIK_LIBRARY_LIBRARY_H_
#define TAVRIK_LIBRARY_LIBRARY_H_

#include <istream>
#include <list>
#include <memory>
#include <vector>

#include "library/library_item.h"
#include "library/loader.h"
#include "platform/files.h"

class Library {
 public:
  // --- library/library.cc: the collection itself --------------------------

  Library();

  // Reads one item from `is` and appends it when it is of a known kind and
  // has a title. With `prompt` the screen is cleared and every question
  // written. Returns `is`, whose state tells the caller whether to go on.
  std::istream& read_item(std::istream& is, bool prompt);

  // Asks for a file name and writes the whole catalogue to it, replacing the
  // file only once the new contents are safely on disk; asks again while the
  // file cannot be written (also when memory runs out, once a second try
  // that writes the records in turn has run out too). Throws
  // console::InputEnded when no name comes.
  void save();

  // Loads the data file `file`, open and unread, into this catalogue, which
  // is empty (load_catalogue in library/loader.h: its refusals go to
  // `refusals` with their lines' numbers, `progress` is told how far it has
  // come), and keeps the file's stamp for the save. Throws std::bad_alloc
  // when memory runs out.
  void load(const std::shared_ptr<const files::InputFile>& file, const RefusalSink& refusals,
            LoadObserver& progress, const LoadPlan& plan = LoadPlan());

  // Moves every item of `piece` to the end of this catalogue, in order,
  // leaving `piece` empty: the loader reads a large file in pieces.
  void take_items(Library& piece) { items.splice(items.end(), piece.items); }

  const std::list<Library_item>& contents() const { return items; }

  // True once an add or a deletion has taken effect and no save has
  // succeeded since.
  bool has_unsaved_changes() const { return unsaved_changes; }

  // What the load saw of the data file. The save refuses to replace that
  // file once another program has replaced or changed it.
  const files::FileStamp& loaded_data_file() const { return data_file; }

  // --- library/listing.cc: commands 2 and 3 -------------------------------

  // Search, sort and list the matches a screenful at a time; with
  // `for_delete`, then delete the entry the user picks.
  void show_matching(bool for_delete);
  // Asks for the number of a listed entry and removes that very item.
  void delete_chosen();

  // --- shell/menu.cc: the main menu ---------------------------------------

  // One pass of the main menu: clears the screen, shows the menu, reads a
  // choice and carries it out. False after the exit command.
  bool menu_step();

  // --- shell/number_input.cc: the prompt and the numbers typed ------------

  // Writes the command prompt and reads a number from standard input. Gives
  // it when it is from 1 to `max`, else 0. Throws console::InputEnded when
  // the input ends before a number.
  unsigned read_number(unsigned max);
  // Writes the command prompt "Tavrik$ ".
  void show_prompt();
  // Writes the invalid-input message and a line end (refuse_line).
  void report_invalid_input();

  // --- search/search_dialog.cc: the search dialog -------------------------

  // Asks for the kind to search and puts a new search record of it into
  // `searchItem`.
  void choose_search_kind(Library_item& searchItem);
  // Shows the attribute menu of the kind of `searchItem` and gives the
  // number picked: 1 for none, n for attribute n - 1.
  unsigned choose_search_attribute(const Library_item& searchItem);
  // Reads the condition of pick `n` of the attribute menu into `searchItem`.
  void read_search_value(Library_item& searchItem, unsigned n);

  // --- search/sort_order.cc: the sort-order prompt ------------------------

  // Prints the sort-order prompt for the kind of `search` and reads the
  // answer into sort_order.
  void ask_sort_order(const Library_item& search);

 private:
  // The number read and written by read_number, telling apart a typed
  // number (true, in `value`) from unusable input (false). In
  // shell/number_input.cc.
  bool read_unsigned(unsigned& value);

  std::list<Library_item> items;
  std::vector<Library_item> matches;
  // True while the line end after a number read from the console is unread
  // at the end of the search dialog.
  bool line_end_pending = false;
  bool unsaved_changes = false;
  files::FileStamp data_file;
};

#endif  // TAVRIK_LIBRARY_LIBRARY_H_
