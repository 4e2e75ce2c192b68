// The console as the rest of the program sees it: clearing the screen and the
// end of standard input. Everything here that depends on the platform lives in
// console.cc, so a port touches one place.
#ifndef TAVRIK_PLATFORM_CONSOLE_H_
#define TAVRIK_PLATFORM_CONSOLE_H_

#include <exception>

namespace console {

// Thrown when standard input can deliver nothing more and the dialogue would
// otherwise wait or ask again for ever. Only the program's entry point catches
// it; the run then ends with exit status 1 and writes and saves nothing more.
class InputEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "end of input"; }
};

// Clears the screen: writes ESC [ H ESC [ 2 J to standard output and flushes,
// whether or not the output is a terminal.
void clear_screen();

}  // namespace console

#endif  // TAVRIK_PLATFORM_CONSOLE_H_
