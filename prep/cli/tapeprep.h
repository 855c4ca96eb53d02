// The run of tapeprep: the recording analysed, the settings tried over all of it, each file
// written in the way that reads it best, and the findings reported.
#pragma once

#include "prep/cli/command_line.h"

namespace prep {

enum ExitStatus { kClean = 0, kFailed = 1, kUsageError = 2, kSuspect = 3 };

// Shows a failure itself.
ExitStatus runTapeprep(const Options& options);

// A line on standard error, under the program's name, with nothing in it to steer a terminal.
void complain(const std::string& message);

}  // namespace prep
