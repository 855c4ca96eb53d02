// tapeprep: gets the files back from any recording of a KARMINE tape, and prepares the
// recording so that tarn reads it.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "prep/cli/command_line.h"
#include "prep/cli/tapeprep.h"
#include "prep/common/failure.h"
#include "prep/common/temporary_names.h"

namespace {

void setUpProcess() {
  // A standard stream that is closed stays useless, but no file of the run takes its number.
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    if (::fcntl(fd, F_GETFD) < 0) ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
  // A write to a closed pipe, or past the file size limit, fails and is reported.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  prep::removeTemporariesOnSignals();
#if defined(M_TRIM_THRESHOLD)
  // Every piece of the recording needs the buffers of the one before: they are not handed back
  // to the system in between.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
  // Each pool of small allocations beyond the first takes 64 MiB of address space at once, which
  // a limit on memory (ulimit -v) counts in full; the large buffers of the pieces have none.
  ::mallopt(M_ARENA_MAX, 2);
#endif
  // Every file on the tape holds its lock open until all are written.
  if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
}

int show(const char* text) {
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return prep::kClean;
  prep::complain(prep::Failure("standard output").what());
  return prep::kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  setUpProcess();
  const prep::ParsedCommandLine parsed = prep::parseCommandLine({argv + 1, argv + argc});
  switch (parsed.action) {
    case prep::ParsedCommandLine::Action::Help:
      return show(prep::usage().c_str());
    case prep::ParsedCommandLine::Action::Version:
      return show(prep::kVersion);
    case prep::ParsedCommandLine::Action::Fail:
      prep::complain(parsed.error);
      std::fputs("Try 'tapeprep --help' for more information.\n", stderr);
      return prep::kUsageError;
    case prep::ParsedCommandLine::Action::Run:
      break;
  }
  return prep::runTapeprep(parsed.options);
}
