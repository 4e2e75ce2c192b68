// One whole run of the program on a fuzzer's input, with the checks that
// every run must pass. Shared by the AFL++ target and by the replay tool that
// the regular tests and CI run over the seed corpus and the regressions.
#ifndef TAVRIK_FUZZ_WHOLE_RUN_H_
#define TAVRIK_FUZZ_WHOLE_RUN_H_

#include <string>

namespace fuzz {

// The byte that splits an input: what comes before the first one is the
// data file "c", what follows is standard input. An input without one is
// standard input only, and there is no data file. (GBK text never holds
// this byte.)
constexpr char kSeparator = '\x1e';

// Makes a fresh scratch folder under `parent` and makes it the working
// folder, and the home folder ($HOME), for the rest of the process: every
// file a run names, or a rescue copy, lands there.
// Returns false, with a message on stderr, when that fails.
bool enter_scratch_folder(const std::string& parent);
// Empties and removes the folder that enter_scratch_folder made.
void remove_scratch_folder();

// Runs the program once on `input` in the working folder and checks:
// - the run ends within a bounded number of reads of standard input;
// - the exit status is 0 or 1;
// - no temporary file of a save is left behind;
// - with status 1, the data file is unchanged and no other file appears
//   but, when the run ended with unsaved changes, the rescue copy c.save,
//   holding exactly the catalogue the run ended with;
// - with status 0, a file holds exactly the catalogue the run ended with,
//   and a second run loads that file back to the same records and saves it
//   to the same bytes.
// Any failure is reported on stderr and aborts the process, so that the
// fuzzer records the input. Every '/' in standard input becomes '_', so that
// the file names a run types stay inside the working folder.
// Returns the run's exit status.
int check_whole_run(const std::string& input);

}  // namespace fuzz

#endif  // TAVRIK_FUZZ_WHOLE_RUN_H_
