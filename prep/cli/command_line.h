// The command line of tapeprep: options in the GNU style, the recording, and the name of the
// prepared recording.
#pragma once

#include <string>
#include <vector>

#include "prep/findings/options.h"
#include "prep/wave/chain.h"

namespace prep {

struct ParsedCommandLine {
  enum class Action { Run, Help, Version, Fail } action = Action::Run;
  Options options;
  std::string error;  // for Fail
};

ParsedCommandLine parseCommandLine(std::vector<std::string> words);

// The help.
std::string usage();
extern const char* const kVersion;

}  // namespace prep
