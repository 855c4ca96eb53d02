// The files and the places in doubt as a label track, for the sound editor the tape was
// recorded with: a person opens the recording there and finds each place at once.
#pragma once

#include <string>

#include "prep/findings/findings.h"

namespace prep {

// A line each, "START<tab>END<tab>LABEL", the times in seconds of the recording: a file
// from its leader to its end ("file 2"), then each of its places ("file 2: bytes 131-134
// weak signal").
std::string labelTrack(const Findings& findings);

}  // namespace prep
