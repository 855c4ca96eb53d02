// The level of the prepared signal: its peaks brought to about 100 steps from the middle
// (by one gain for the whole recording, or by the signal's own envelope, which rides
// through dropouts), and the noise muted before the first leader and wherever the tape
// is quiet for a while, since amplified noise forms false sync bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "prep/recording/stage.h"

namespace prep {

// Peak distance of the prepared wave from the middle, in steps of the 8-bit sample.
inline constexpr double kPeakLevel = 100.0;

struct LevelSettings {
  double halfCell = 12.0;  // samples
  double level = 1.0;      // peak of the tape signal as it reaches this step
  bool envelope = true;    // follow the envelope; otherwise one gain for the whole recording
  // With the envelope: one gain for each half wave, which keeps every extremum where it is
  // (for a smooth wave); otherwise each sample over the envelope, which also evens out the
  // humps that a band limit leaves on the long plateaus of a wave of edges.
  bool holdOverHalfWaves = true;
  bool mute = true;
  // A stretch whose envelope stays below `quiet` for `quietLength` samples is muted.
  double quiet = 0.0;
  std::size_t quietLength = 0;
  std::int64_t muteBefore = 0;  // samples before this one are muted (the noise before the tape)
};

// Where a stretch is quiet: a few times the noise, so that a dropout that stands above the
// noise is kept, but never above this part of the tape's level, nor below the other.
inline constexpr double kQuietOverNoise = 3.0;
inline constexpr double kQuietHighest = 0.2, kQuietLowest = 0.01;
double quietLevel(double level, double noise);

std::unique_ptr<Stage> makeLevel(const LevelSettings& settings);

}  // namespace prep
