// The main menu of the shell: its four lines, shown framed by every pass of
// Library::menu_step (defined in menu.cc).
#ifndef TAVRIK_SHELL_MENU_H_
#define TAVRIK_SHELL_MENU_H_

#include <string>
#include <vector>

// The four lines of the main menu, in order.
std::vector<std::string> main_menu_lines();

#endif  // TAVRIK_SHELL_MENU_H_
