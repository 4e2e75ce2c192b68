/*
 * Turns an argument list into options and operands in one pass from left to right, stopping at the
 * first error, which is then the last entry. parse() sorts each argument by its leading dashes and
 * leaves the name to find_option(), exact or shortened. Option entries point into the caller's
 * known_options, so that vector must outlive the result unchanged.
 */
#include "commands/options.h"

#include <string_view>

namespace options {

namespace {

Parsed error(std::string text, std::size_t index) {
  Parsed parsed;
  parsed.kind = Parsed::Kind::kError;
  parsed.value = std::move(text);
  parsed.index = parsed.value_index = index;
  return parsed;
}

std::string dashed(const Option& known) { return std::string("--") + known.name; }

// The option that `name` names: the one of that very name, else the one
// whose name it begins. Null with `message` set when none or several do.
const Option* find_option(std::string_view name, const std::vector<Option>& known_options,
                          const std::string& argument, std::string* message) {
  std::vector<const Option*> prefixed;
  for (const Option& known : known_options) {
    const std::string_view full = known.name;
    // An exact name wins even after longer ones were collected: "sort" is found whether "sorted"
    // stands before or after it.
    if (full == name) return &known;
    // An empty name, as in "--=x", would otherwise be a prefix of every option.
    if (!name.empty() && full.substr(0, name.size()) == name) prefixed.push_back(&known);
  }
  if (prefixed.size() == 1) return prefixed.front();
  if (prefixed.empty()) {
    *message = "unrecognized option '" + argument + "'";
  } else {
    *message = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
    for (const Option* known : prefixed) *message += " '" + dashed(*known) + "'";
  }
  return nullptr;
}

}  // namespace

std::vector<Parsed> parse(const std::vector<std::string>& arguments,
                          const std::vector<Option>& known_options) {
  std::vector<Parsed> result;
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The size test comes before argument[0] is looked at, and makes an empty argument or a lone
    // "-" an operand.
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      Parsed operand;
      operand.value = argument;
      operand.index = operand.value_index = i;
      result.push_back(std::move(operand));
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    if (argument[1] != '-') {
      result.push_back(error(std::string("invalid option -- '") + argument[1] + "'", i));
      return result;
    }
    const std::string_view body = std::string_view(argument).substr(2);
    const std::size_t equals = body.find('=');
    std::string message;
    // Without an '=', equals is npos and substr takes the whole body as the name.
    const Option* known = find_option(body.substr(0, equals), known_options, argument, &message);
    if (known == nullptr) {
      result.push_back(error(message, i));
      return result;
    }
    Parsed option;
    option.kind = Parsed::Kind::kOption;
    option.option = known;
    option.index = option.value_index = i;
    if (equals != std::string_view::npos) {
      if (!known->takes_value) {
        result.push_back(error("option '" + dashed(*known) + "' doesn't allow an argument", i));
        return result;
      }
      option.value = std::string(body.substr(equals + 1));
    } else if (known->takes_value) {
      if (i + 1 == arguments.size()) {
        result.push_back(error("option '" + dashed(*known) + "' requires an argument", i));
        return result;
      }
      // Moving i on keeps the value from being read again as an option or as the "--" that ends
      // them. "--format csv" at 0 and 1 gives index 0 and value_index 1.
      option.value = arguments[++i];
      option.value_index = i;
    }
    result.push_back(std::move(option));
  }
  return result;
}

}  // namespace options
