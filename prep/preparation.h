// The steps of one setting of the filters, run over the resampled recording: the deck's
// high-pass undone, the wander removed, the band limited and the level set. The prepared
// signal comes out in blocks, in steps of the 8-bit sample about the middle.
#pragma once

#include <functional>
#include <span>

#include "prep/level.h"
#include "prep/resampled_recording.h"

namespace prep {

// The half cell of the prepared recording, in samples: tarn's default N=17 and MIN=6 fit it.
inline constexpr double kPreparedHalfCell = 12.0;

struct Preparation {
  double undoCorner =
      0.0;  // corner of the deck's high-pass to undo, a fraction of the prepared rate; 0: none
  bool wander = true;  // remove DC and wander
  bool bandLimit = true;
  double bandTop = 6.0;  // the band's top in lowest fundamentals
  LevelSettings level;   // its half cell is that of the prepared signal
};

// Runs one pass of the resampled recording through the steps; `sink` takes the prepared
// signal, `progress` the frames of the recording done. False when the pass could not be
// made (the reason in the recording's error()).
bool prepare(ResampledRecording& recording, const Preparation& preparation, const BlockSink& sink,
             const FramesDone& progress);

}  // namespace prep
