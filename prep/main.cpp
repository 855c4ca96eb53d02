// tapeprep: prepares any recording of a KARMINE tape so that tarn reads it.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "prep/command_line.h"
#include "prep/tapeprep.h"
#include "prep/temporary_file.h"

int main(int argc, char** argv) {
  const prep::ParsedCommandLine parsed =
      prep::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.action) {
    case prep::ParsedCommandLine::Action::Help:
      std::fputs(prep::kUsage, stdout);
      return 0;
    case prep::ParsedCommandLine::Action::Version:
      std::fputs(prep::kVersion, stdout);
      return 0;
    case prep::ParsedCommandLine::Action::Fail:
      std::fprintf(stderr, "tapeprep: %s\nTry 'tapeprep --help' for more information.\n",
                   parsed.error.c_str());
      return prep::kUsageError;
    case prep::ParsedCommandLine::Action::Run:
      break;
  }
  prep::removeTemporariesOnSignals();
  // A write past the file size limit fails, and the run reports it and removes its
  // temporary files, instead of ending there and leaving them behind.
  std::signal(SIGXFSZ, SIG_IGN);
  return prep::runTapeprep(parsed.options);
}
