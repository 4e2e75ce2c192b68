#include "platform/console.h"

#include <iostream>

namespace console {

void clear_screen() { std::cout << "\x1b[H\x1b[2J" << std::flush; }

}  // namespace console
