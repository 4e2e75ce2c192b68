// The dialogue's operations of the catalogue program: the one front end over
// a catalogue (Library) that speaks with the user on standard input and
// output. The main menu, the add with its questions, the search dialog, the
// listing with its paging, the deletion prompt and the save prompt; the
// shell's run (shell/program.h) loads the catalogue and then makes
// menu_step run until the exit command. Defined in the files named over
// each group.
#ifndef TAVRIK_DIALOGUE_DIALOGUE_H_
#define TAVRIK_DIALOGUE_DIALOGUE_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "library/library.h"
#include "library/library_item.h"

class Dialogue {
 public:
  explicit Dialogue(Library& catalogue) : catalogue(catalogue) {}
  Dialogue(const Dialogue&) = delete;
  Dialogue& operator=(const Dialogue&) = delete;

  // A refusal of the load (a RefusalSink), written as at the keyboard: the
  // refusal, a line end and the question asked again. In menu.cc.
  static void write_refusal(std::uint64_t line, std::string_view question);

  // --- menu.cc: the main menu, the add and the save -----------------------

  // One pass of the main menu: clears the screen, shows the menu, reads a
  // choice and carries it out. False after the exit command.
  bool menu_step();

  // Command 1: clears the screen and reads one record typed at the
  // keyboard, every question written, into the catalogue.
  void add_item();

  // Asks for a file name and saves the whole catalogue to it; asks again
  // while the file cannot be written, with the reason on standard error.
  // Throws console::InputEnded when no name comes.
  void save();

  // --- listing.cc: commands 2 and 3 ---------------------------------------

  // Search, sort and list the matches a screenful at a time; with
  // `for_delete`, then delete the entry the user picks.
  void show_matching(bool for_delete);
  // Asks for the number of a listed entry and removes that very item.
  void delete_chosen();

  // --- number_input.cc: the prompt and the numbers typed ------------------

  // Writes the command prompt and reads a number from standard input. Gives
  // it when it is from 1 to `max`, else 0. Throws console::InputEnded when
  // the input ends before a number.
  unsigned read_number(unsigned max);
  // Writes the command prompt "Tavrik$ ".
  void show_prompt();
  // Writes the invalid-input message and a line end (refuse_line).
  void report_invalid_input();

  // --- search_dialog.cc: the search dialog --------------------------------

  // Asks for the kind to search and puts a new search record of it into
  // `searchItem`; its trace line goes to standard output.
  void choose_search_kind(Library_item& searchItem);
  // Shows the attribute menu of the kind of `searchItem` and gives the
  // number picked: 1 for none, n for attribute n - 1.
  unsigned choose_search_attribute(const Library_item& searchItem);
  // Reads the condition of pick `n` of the attribute menu into `searchItem`.
  void read_search_value(Library_item& searchItem, unsigned n);

  // --- sort_order.cc: the sort-order prompt -------------------------------

  // Prints the sort-order prompt for the kind of `search` and reads the
  // answer into sort_order (dialogue/sort_order.h).
  void ask_sort_order(const Library_item& search);

 private:
  // The number read and written by read_number, telling apart a typed
  // number (true, in `value`) from unusable input (false). In
  // number_input.cc.
  bool read_unsigned(unsigned& value);

  Library& catalogue;
  // The current listing's matches, emptied at its end: copies of the
  // catalogue's items that share their records.
  std::vector<Library_item> matches;
  // True while the line end after a number read from the console is unread
  // at the end of the search dialog.
  bool line_end_pending = false;
};

#endif  // TAVRIK_DIALOGUE_DIALOGUE_H_
