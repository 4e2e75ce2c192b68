#include "shell/program.h"

#include <iostream>
#include <memory>
#include <new>
#include <string>

#include "commands/commands.h"
#include "dialogue/dialogue.h"
#include "library/file_encoding.h"
#include "library/file_reasons.h"
#include "library/library.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "records/lines.h"
#include "shell/command_line.h"
#include "shell/load_progress.h"
#include "shell/rescue.h"

namespace {

// Memory held back for the rescue copy when memory runs out: writing it in
// order takes a file buffer and a few names.
constexpr std::size_t kReserveBytes = std::size_t{4} << 20;

// From the end of the load to the end of the run, a signal that ends the run
// first writes the rescue copy when there are unsaved changes. A signal
// caught and not yet acted on when this ends (the run unwinding) is acted
// on then.
class RescueOnSignal {
 public:
  RescueOnSignal(const Library& m, const std::string& fileName) {
    signals::set_action([&m, &fileName](const char* why) {
      if (m.has_unsaved_changes()) rescue_and_report(m, fileName, why);
    });
  }
  ~RescueOnSignal() { signals::set_action(nullptr); }
  RescueOnSignal(const RescueOnSignal&) = delete;
  RescueOnSignal& operator=(const RescueOnSignal&) = delete;
};

// Opens and loads the data file into `m`, its refusals written on standard
// output as the dialogue writes them. False when it cannot be opened, or
// memory runs out while it is loaded; standard error says which, and
// standard output gets nothing.
bool load(Library& m, const std::string& fileName, ReadAs as) {
  auto file = std::make_shared<files::InputFile>();
  files::Failure failure;
  if (!file->open(fileName, &failure)) {
    std::cerr << "tavrik: " << reason_of(failure) << std::endl;
    return false;
  }
  try {
    console::LoadProgress progress(file->size());
    m.load(file, Dialogue::write_refusal, progress, LoadPlan(), as);
    progress.finish();
    if (m.read_bytes_as_replacements())
      std::cerr << "tavrik: " << not_utf8_warning(fileName) << std::endl;
  } catch (const std::bad_alloc&) {
    std::cerr << "tavrik: " << fileName << ": out of memory while loading it; nothing was changed"
              << std::endl;
    return false;
  }
  return true;
}

// What the command line asks for, when it is not the dialogue: the status
// of the run, or -1 to go on with the dialogue.
int act_on_command_line(const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::kRun:
      return -1;
    case CommandLine::Action::kHelp:
    case CommandLine::Action::kVersion:
      std::cout << (line.action == CommandLine::Action::kHelp ? help_text() : version_text())
                << std::flush;
      // Asked for and not delivered (standard output closed, or a full
      // disk): not a success.
      if (!std::cout) {
        std::cerr << "tavrik: standard output: the text could not be written\n" << std::flush;
        return 1;
      }
      return 0;
    case CommandLine::Action::kUsageError:
      std::cerr << "tavrik: " << line.error << '\n' << usage_text() << std::flush;
      return kStatusUsage;
  }
  return -1;
}

// The dialogue's main menu loop over the loaded catalogue, to the end of the
// run: 0 after the exit command's save; 1 when the input ends first or
// memory runs out, once unsaved changes are in the rescue copy. `reserve` is
// released for that copy when memory runs out.
int run_menu(Library& m, const std::string& fileName, std::unique_ptr<char[]>& reserve) {
  const RescueOnSignal rescueOnSignal(m, fileName);
  Dialogue dialogue(m);
  try {
    while (dialogue.menu_step()) {
    }
  } catch (const console::InputEnded&) {
    signals::end_run([&m, &fileName] {
      if (m.has_unsaved_changes()) rescue_and_report(m, fileName, "end of input");
    });
    return 1;
  } catch (const std::bad_alloc&) {
    reserve.reset();
    signals::end_run([&m, &fileName] {
      if (m.has_unsaved_changes())
        rescue_and_report(m, fileName, "out of memory");
      else
        std::cerr << "tavrik: out of memory; there were no unsaved changes" << std::endl;
    });
    return 1;
  }
  // A signal caught during the exit command's save ends the run by it,
  // now that the save is done.
  signals::act_on_pending();
  return 0;
}

}  // namespace

int run_command_program(const std::vector<std::string>& arguments, const std::vector<bool>& held,
                        std::streambuf* unconverted, bool text_utf8) {
  // A command changes nothing that a signal could leave half done: the
  // action has nothing to save. It is set so that a reader of standard
  // output that has gone ends the run quietly at the write that finds it.
  signals::set_action([](const char*) {});
  int status;
  try {
    std::ostream bytes(unconverted);
    CommandStreams streams{std::cout, bytes, std::cerr, text_utf8};
    status = run_command(arguments, held, streams);
    bytes.flush();
    std::cout.flush();
  } catch (const std::bad_alloc&) {
    std::cerr << "tavrik: " << arguments.front() << ": out of memory" << std::endl;
    status = 1;
  }
  signals::set_action(nullptr);
  return status;
}

int run_program(const std::vector<std::string>& arguments) {
  Library m;
  return run_program(m, arguments);
}

int run_program_to_exit(const std::vector<std::string>& arguments) {
#ifdef TAVRIK_FREE_AT_EXIT
  return run_program(arguments);
#else
  // Never deleted: nothing runs after this but the process's end, and no
  // signal's action holds the catalogue once the run has returned.
  Library* m = new Library;
  return run_program(*m, arguments);
#endif
}

int run_program(Library& m, const std::vector<std::string>& arguments) {
  const CommandLine line = parse_command_line(arguments);
  if (const int status = act_on_command_line(line); status >= 0) return status;
  try {
    std::unique_ptr<char[]> reserve(new char[kReserveBytes]);
    // A data file named on the command line is taken as if it had been
    // typed here: the question is not written and nothing is read.
    std::string fileName = line.file;
    if (!line.has_file) {
      // A name that is not the one typed would name another file: asked again.
      for (;;) {
        std::cout << "请輸入數據文件的名字：";
        if (!read_word(std::cin, fileName)) fileName.clear();
        if (fileName.empty() || last_read_held(std::cin)) break;
        refuse_line(std::cin);
      }
      if (fileName.empty()) {
        std::cerr << "tavrik: standard input ended before a data file was named" << std::endl;
        return 1;
      }
    }
    if (!load(m, fileName, line.read_as)) return 1;
    return run_menu(m, fileName, reserve);
  } catch (const console::InputEnded&) {
    // Before the load had ended: there is nothing to lose.
    return 1;
  } catch (const std::bad_alloc&) {
    // Before anything was loaded: the reserve, or the file name being read.
    std::cerr << "tavrik: out of memory" << std::endl;
    return 1;
  }
}
