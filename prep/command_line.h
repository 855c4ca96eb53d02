// The command line of tapeprep: options in the GNU style, then the recording and the name
// of the prepared recording.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prep {

struct Options {
  std::string recording;
  std::string output;
  int channel = -1;  // from 0; -1: chosen by the signal
  bool split = false;
  bool json = false;
  bool quiet = false;
  std::string plot;
  std::uint8_t sync = 0xE6;
  // The steps, each of which can be left out.
  bool dc = true;
  bool polarity = true;
  bool resample = true;
  bool bandLimit = true;
  bool envelope = true;
  bool undo = true;
  bool mute = true;
};

struct ParsedCommandLine {
  enum class Action { Run, Help, Version, Fail } action = Action::Run;
  Options options;
  std::string error;  // for Fail
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& words);

extern const char* const kUsage;
extern const char* const kVersion;

}  // namespace prep
