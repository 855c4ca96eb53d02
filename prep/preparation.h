// One pass of the preparation over the whole recording: the chosen channels mixed, the DC
// taken out, the rate changed so that a half bit cell is 12 samples, the deck's high-pass
// undone, the wander removed, the band limited and the level set. The prepared signal
// comes out in blocks, in steps of the 8-bit sample about the middle.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "prep/audio_reader.h"
#include "prep/channel_choice.h"
#include "prep/level.h"

namespace prep {

// The half cell of the prepared recording, in samples: tarn's default N=17 and MIN=6 fit it.
inline constexpr double kPreparedHalfCell = 12.0;

struct Preparation {
  ChannelChoice choice;
  double mean = 0.0;   // DC taken out of the mix before anything else
  double ratio = 1.0;  // prepared samples per frame of the recording
  double undoCorner =
      0.0;  // corner of the deck's high-pass to undo, a fraction of the prepared rate; 0: none
  bool wander = true;  // remove DC and wander
  bool bandLimit = true;
  double bandTop = 6.0;  // the band's top in lowest fundamentals
  LevelSettings level;   // its half cell is that of the prepared signal
};

// Runs the recording from its start through the steps; `sink` takes the prepared signal,
// `progress` the frames read.
void prepare(AudioReader& reader, const Preparation& preparation,
             const std::function<void(std::span<const float>)>& sink,
             const std::function<void(long)>& progress);

}  // namespace prep
