// What the console's portable part (console.cc) asks of each platform's half
// (console_posix.cc, console_win32.cc); private to the console module.
#ifndef TAVRIK_PLATFORM_CONSOLE_INTERNAL_H_
#define TAVRIK_PLATFORM_CONSOLE_INTERNAL_H_

namespace console {
namespace internal {

// Clears the screen by the console's own calls where standard output is a
// console that takes no escape sequences, and says so; false everywhere
// else, where clear_screen() writes the escape sequences.
bool cleared_without_escapes();

}  // namespace internal
}  // namespace console

#endif  // TAVRIK_PLATFORM_CONSOLE_INTERNAL_H_
