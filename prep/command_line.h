// The command line of tapeprep: options in the GNU style, the recording, and the name of the
// prepared recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prep/chain.h"
#include "prep/setting.h"

namespace prep {

struct Options {
  std::string recording;
  std::string output;   // none when only the files are wanted
  std::string extract;  // the folder for the files
  std::string plot;
  std::string labels;   // the label track
  int place = 0;        // the place of the report that the plot draws, from 1; 0: the first
  int channel = -1;     // from 0; -1: chosen by the signal
  int jobs = 0;         // 0: as many as there are cores
  bool text = false;    // every file written as a text,
  bool binary = false;  // or byte for byte; neither: each as its bytes are
  bool split = false;
  bool json = false;
  bool quiet = false;
  bool verbose = false;
  std::uint8_t sync = 0xE6;
  Steps steps;
};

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
