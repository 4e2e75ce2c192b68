// The main menu of the dialogue: its four lines, shown framed by every pass
// of Dialogue::menu_step (defined in menu.cc with the add and the save).
#ifndef TAVRIK_DIALOGUE_MENU_H_
#define TAVRIK_DIALOGUE_MENU_H_

#include <string>
#include <vector>

// The four lines of the main menu, in order.
std::vector<std::string> main_menu_lines();

#endif  // TAVRIK_DIALOGUE_MENU_H_
