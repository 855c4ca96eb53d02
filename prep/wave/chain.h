// The preparation as a list: each step in the order the signal passes it, the section of the
// pipeline it belongs to, and the option that leaves it out. The command line, its help, the
// pipeline, the JSON's `steps_left_out` and the listing of `--verbose` are all made from it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "prep/wave/setting.h"

namespace prep {

enum class Section {
  Recording,  // the frames of the recording, mixed and brought to the prepared rate
  Band,       // the prepared signal, limited to the tape's band
  Level,      // the filtered wave, its deck undone and its level made even
  Wave,       // the samples that tarn reads
};

enum class Step {
  Mix,
  DcOffset,
  Resample,
  Wander,
  BandLimit,
  HighPassUndo,
  Level,
  Envelope,  // of the level
  Mute,      // of the level
  Polarity,
  Quantise,
  Regenerate,
};

struct ChainStep {
  Step step;
  const char* name;  // what it does, for the listing
  Section section;
  bool Steps::*flag;    // none: it cannot be left out
  const char* option;   // the option that leaves it out, without its dashes
  const char* without;  // what that option does, for the help
};

// In the order of the signal.
std::span<const ChainStep> chainSteps();
// Whether the step is taken with these steps left out.
bool taken(const ChainStep& step, const Steps& steps);
bool taken(Step step, const Steps& steps);

// The options that leave out those of the steps that are left out: "--no-dc", ...
std::vector<std::string> stepsLeftOut(const Steps& steps);

// The chain as --verbose lists it, a step a line, each line ending in a line feed.
std::string chainListing(const Steps& steps);

}  // namespace prep
