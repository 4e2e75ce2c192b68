// What the commands that change the catalogue share (lend, return, set,
// delete, import): the items picked by the conditions, the rule for several
// matches (--all) and for a refused one, --dry-run, the save over the data
// file, and the line that each changed item gets on standard output.
#ifndef TAVRIK_COMMANDS_CHANGES_H_
#define TAVRIK_COMMANDS_CHANGES_H_

#include <functional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/conditions.h"
#include "library/library.h"

constexpr options::Option kAllOption = {"all", false};
constexpr options::Option kDryRunOption = {"dry-run", false};

// An item's line on standard output and in messages: its kind's word, a
// tab and its title ("book\t老人與海").
std::string item_line(const Medium& record);

// Writes item_line of each of `items` on standard output and returns
// kStatusDone (kStatusNone when standard output failed).
int report_changed(const Invocation& invocation, const std::vector<Library_item>& items);

// The same lines for --dry-run, and "--dry-run: FILE not changed" on
// standard error.
int report_dry_run(const Invocation& invocation, const std::vector<Library_item>& items);

// Saves `m` over the data file as every save does (library.h: the safe
// replacement, the refusal when another program changed the file since the
// load, the save's lock), once a caught signal has had its say. False when
// refused, the reason and "nothing changed" on standard error.
bool save_changes(const Invocation& invocation, Library& m);

// What a command makes of one matching item: `change` (its item already set
// to the match) removes or replaces it; false with `refusal` when the item
// cannot be changed so ("already lent").
using ChangeOf =
    std::function<bool(const Library_item& match, Library::Change* change, std::string* refusal)>;

// The run of a command that changes the items that the conditions pick:
// reads the conditions (none at all is a usage error), asks `ready` before
// the load whether the command can be made with them (a refusal there is
// the reason, status 1), loads the data file,
// finds the matches (none: status 1; several without --all: status 1, how
// many and the first few on standard error), asks `change_of` for each (any
// refusal: the first few on standard error with how many more, nothing
// changed, status 1), then reports
// them (--dry-run) or saves and writes each changed item's line.
int run_change(const Invocation& invocation,
               const std::function<std::string(const Conditions&)>& ready,
               const ChangeOf& change_of);

#endif  // TAVRIK_COMMANDS_CHANGES_H_
