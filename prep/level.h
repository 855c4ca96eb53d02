// The level of the prepared signal: its peaks brought to about 100 steps from the middle
// (by one gain for the whole recording, or by the signal's own envelope, which rides
// through dropouts), and the noise muted before the first leader and wherever the tape
// is quiet for a while, since amplified noise forms false sync bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "prep/stage.h"

namespace prep {

// Peak distance of the prepared wave from the middle, in steps of the 8-bit sample.
inline constexpr double kPeakLevel = 100.0;

struct LevelSettings {
  double halfCell = 12.0;  // samples
  double level = 1.0;      // peak of the tape signal as it reaches this step
  bool envelope = true;    // follow the envelope; otherwise one gain for the whole recording
  bool mute = true;
  std::size_t quietLength = 0;  // samples: a stretch this long below the quiet level is muted
  std::int64_t muteBefore = 0;  // samples before this one are muted (the noise before the tape)
};

// A stretch is quiet below this fraction of the tape's level.
inline constexpr double kQuietFraction = 0.2;

std::unique_ptr<Stage> makeLevel(const LevelSettings& settings);

}  // namespace prep
