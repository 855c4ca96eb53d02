// The run of tapeprep: the recording analysed, the settings tried over all of it by
// decoding, the best prepared recording written, the files on the tape reported.
#pragma once

#include "prep/command_line.h"

namespace prep {

// Exit status of a run that failed, and of a wrong command line.
inline constexpr int kFailed = 1;
inline constexpr int kUsageError = 2;

int runTapeprep(const Options& options);

}  // namespace prep
