// The command prompt and the one way numbers are read from the user.

#include <iostream>
#include <limits>
#include <string>

#include "dialogue/dialogue.h"
#include "platform/console.h"
#include "records/lines.h"

bool Dialogue::read_unsigned(unsigned& value) {
  static const std::string prompt = "Tavrik$ ";
  std::cout << prompt;
  // A typed minus sign never makes a choice, whatever >> would wrap it to.
  std::cin >> std::ws;
  const bool negative = std::cin.peek() == '-';
  unsigned number = 0;
  if (std::cin >> number) {
    value = number;
    return !negative;
  }
  if (std::cin.eof()) throw console::InputEnded();
  std::cin.clear();
  std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  return false;
}

unsigned Dialogue::read_number(unsigned max) {
  unsigned value;
  if (read_unsigned(value) && value >= 1 && value <= max) return value;
  return 0;
}

void Dialogue::show_prompt() {
  static const std::string prompt = "Tavrik$ ";
  std::cout << prompt;
}

// The console's stream carries no line source: the refusal is printed.
void Dialogue::report_invalid_input() { refuse_line(std::cin); }
