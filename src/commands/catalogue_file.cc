/*
 * Opens the invocation's data file, loads it into the caller's catalogue, and turns each failure
 * into a message with an exit status. The encoding option is settled before the file is opened, so
 * a wrong one is reported whatever the file's state.
 */
#include "commands/catalogue_file.h"

#include <memory>
#include <new>
#include <string>

#include "library/file_encoding.h"
#include "library/file_reasons.h"
#include "library/library.h"
#include "library/loader.h"
#include "platform/files.h"

int load_data_file(const Invocation& invocation, Library& m, const FindingSink& findings) {
  const std::string& name = invocation.file();
  // Stays kFound unless --file-encoding is given; `&&` keeps read_as_named from running without
  // it.
  ReadAs as = ReadAs::kFound;
  if (const std::string* given = invocation.last("file-encoding"); given && !read_as_named(*given, &as))
    return invocation.usage_error("invalid argument '" + *given +
                                  "' for '--file-encoding'; valid arguments are 'gbk', 'utf-8'");
  auto file = std::make_shared<files::InputFile>();
  files::Failure failure;
  if (!file->open(name, &failure)) return invocation.fail(reason_of(failure), kStatusUsage);
  std::ostream& error = invocation.streams().error;
  const std::string opening = std::string("tavrik: ") + invocation.command().name + ": ";
  RefusalSink refusals = [&](std::uint64_t line, std::string_view) {
    error << opening << name << ':' << line << ": the load refuses this line\n";
  };
  // An empty sink, since the findings already carry each refused line and would otherwise repeat
  // it.
  if (findings) refusals = nullptr;
  try {
    NoLoadProgress progress;
    m.load(file, refusals, progress, LoadPlan(), as, findings);
  } catch (const std::bad_alloc&) {
    return invocation.fail(name + ": out of memory while loading it");
  }
  // check names every such line itself.
  if (!findings && m.read_bytes_as_replacements())
    error << opening << not_utf8_warning(name) << '\n';
  error << std::flush;
  return kStatusDone;
}
