/*
 * Takes a change command from its conditions to the saved file. run_change collects a change for
 * every matched item before it applies one, so a single refusal leaves the catalogue and the data
 * file as they were. Changed items are printed after the save has succeeded, or in its place for a
 * dry run.
 */
#include "commands/changes.h"

#include "commands/catalogue_file.h"
#include "commands/fields.h"
#include "platform/signals.h"

namespace {

// How many of several matches, or of the refused ones, a message names.
constexpr std::size_t kNamed = 5;

}  // namespace

// A record without a kind table gets an empty first column; the tab stays, so the title is still
// the second.
std::string item_line(const Medium& record) {
  const Kind* kind = record.kind_table();
  return (kind ? kind_word(*kind) : std::string()) + '\t' + record.title();
}

int report_changed(const Invocation& invocation, const std::vector<Library_item>& items) {
  std::ostream& out = invocation.streams().text;
  for (const Library_item& item : items) out << item_line(*item.record()) << '\n';
  // Flushed before the stream is tested, so that a write failing only at the flush also counts.
  out << std::flush;
  return out ? kStatusDone : kStatusNone;
}

int report_dry_run(const Invocation& invocation, const std::vector<Library_item>& items) {
  const int status = report_changed(invocation, items);
  // Called for its message alone; the status returned is that of the listing.
  invocation.fail("--dry-run: " + invocation.file() + " not changed");
  return status;
}

bool save_changes(const Invocation& invocation, Library& m) {
  // An interrupt that came during the load or the search ends the run
  // here, before anything is saved.
  signals::act_on_pending();
  std::string reason;
  if (m.save(invocation.file(), &reason)) return true;
  invocation.fail(reason + "; nothing changed");
  return false;
}

int run_change(const Invocation& invocation,
               const std::function<std::string(const Conditions&)>& ready,
               const ChangeOf& change_of) {
  Conditions conditions;
  std::string error;
  if (!conditions.read(invocation, &error)) return invocation.usage_error(error);
  // Refused even with --all, so a command without conditions cannot change the whole catalogue.
  if (conditions.empty())
    return invocation.usage_error(
        "no conditions: name the items with --kind and --where (--where=title=TITLE)");
  if (const std::string refusal = ready(conditions); !refusal.empty())
    return invocation.fail(refusal + "; nothing changed");

  Library m;
  if (const int status = load_data_file(invocation, m); status != kStatusDone) return status;
  const std::vector<Library_item> found = conditions.find(m);
  if (found.empty()) return invocation.fail("no item meets the conditions");
  if (found.size() > 1 && !invocation.has("all")) {
    std::string names;
    for (std::size_t i = 0; i < found.size() && i < kNamed; ++i)
      names += "\n  " + item_line(*found[i].record());
    // With 7 matches, five are named and the last line says "and 2 more".
    if (found.size() > kNamed) names += "\n  and " + std::to_string(found.size() - kNamed) + " more";
    return invocation.fail(std::to_string(found.size()) +
                           " items meet the conditions; nothing changed: narrow the conditions, "
                           "or give --all to change every one:" +
                           names);
  }

  std::vector<Library::Change> changes;
  changes.reserve(found.size());
  std::size_t refused = 0;
  for (const Library_item& match : found) {
    // Only a starting value: change_of must overwrite it before returning true, and on false it is
    // dropped.
    Library::Change change = Library::Change::removal(match);
    std::string refusal;
    if (change_of(match, &change, &refusal)) {
      changes.push_back(change);
    } else if (++refused <= kNamed) {
      // The returned status is ignored here, so the loop goes on to count every refusal.
      invocation.fail(item_line(*match.record()) + ": " + refusal);
    }
  }
  if (refused > kNamed)
    invocation.fail("and " + std::to_string(refused - kNamed) + " more refused");
  if (refused > 0) return invocation.fail("nothing changed");
  if (invocation.has("dry-run")) return report_dry_run(invocation, found);
  // Changes only the catalogue in memory; the file is written by save_changes.
  if (!m.change_all(changes)) return invocation.fail("the changes did not apply; nothing changed");
  if (!save_changes(invocation, m)) return kStatusNone;
  std::vector<Library_item> changed;
  changed.reserve(changes.size());
  for (const Library::Change& change : changes) {
    Library_item item;
    // A removed item is listed from the record that the change still holds, a replaced one with
    // its new values.
    item = change.remove ? change.item.record() : change.changed;
    changed.push_back(item);
  }
  return report_changed(invocation, changed);
}
