// The search dialog of commands 2 and 3: the user picks a kind, then twice an
// attribute and its value or range, which are read into a search record. The
// dialog's steps are members of Dialogue (search_dialog.cc); these build its
// menu lines.
#ifndef TAVRIK_DIALOGUE_SEARCH_DIALOG_H_
#define TAVRIK_DIALOGUE_SEARCH_DIALOG_H_

#include <string>
#include <vector>

#include "library/library_item.h"

// The three lines of the kind menu: Book, Video, Painting.
std::vector<std::string> search_kind_menu();

// "1.不選擇；" and a line "n.增加搜索属性<name>；" for each attribute of the
// record that `item` holds.
std::vector<std::string> search_attribute_menu(const Library_item& item);

#endif  // TAVRIK_DIALOGUE_SEARCH_DIALOG_H_
