// Where the wave jumps: samples that the sound card lost or played twice join two stretches of
// the tape that do not meet, and the wave steps from one to the other within a sample, as no
// deck's band lets it. The demodulator's band smooths the step into a wave it could have made,
// so the jumps are looked for in the recording's frames, before the band is limited.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "prep/recording/positions.h"

namespace prep {

struct WaveBreak {
  std::int64_t at = 0;
  // A jump that hiss could have made, once in some thousand samples: it counts only where the
  // bit there is in doubt already.
  bool faint = false;
};

// The frames from `start` on, of a tape whose half cell is `halfCell` frames and whose leaders
// peak at `peak`: where in `wanted` the wave steps, in order. A pulse (a click: a jump and the
// jump back within a cell) is no step.
std::vector<WaveBreak> findBreaks(std::span<const float> frames, std::int64_t start,
                                  FrameStretch wanted, double halfCell, double peak);

}  // namespace prep
