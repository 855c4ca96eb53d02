// The analysis of a whole recording: every channel looked at in one pass, the channels
// that carry the tape chosen, and the tape's half bit cell, level, DC, wander, noise and
// clipping measured in its leaders.
#pragma once

#include <vector>

#include "prep/common/progress.h"
#include "prep/recording/channel_choice.h"
#include "prep/recording/recording.h"
#include "prep/recording/tape_analysis.h"

namespace prep {

struct RecordingAnalysis {
  std::vector<ChannelFacts> facts;
  ChannelChoice choice;
  // Of the chosen signal, in frames of the recording and in its full scale.
  double halfCell = 0.0;
  std::vector<Leader> leaders;  // at least one
  // Where data begins behind a leader, in any channel and at any speed: a file should be there.
  std::vector<double> dataStarts;
  double level = 0.0;  // peak distance of the leaders' extrema from the middle
  double mean = 0.0;
  double wander = 0.0;  // half the range of the slow middle level, against the level
  // The leaders' wave against the noise within the tape's band; and against all that is not
  // their tone in the whole band of the recording, which the muting of quiet stretches takes.
  double snrDb = 0.0, fullBandSnrDb = 0.0;
  double thirdHarmonic = 0.0;  // of the leaders' tone, against the tone itself
  double clipped = 0.0;        // fraction of the samples of the chosen channels at full scale
};

// Above this share of the third harmonic the computer wrote edges, as far as the deck
// passed them on.
inline constexpr double kEdgesThirdHarmonic = 0.12;
inline bool writtenInEdges(const RecordingAnalysis& analysis) {
  return analysis.thirdHarmonic > kEdgesThirdHarmonic;
}

// Reads the whole recording once, and its first leaders once more. `forcedChannel` counts
// from 0; -1 leaves the choice to the signal. Fails where there is no tape to be seen.
RecordingAnalysis analyseRecording(const Recording& recording, int forcedChannel, int threads,
                                   Progress& progress);

}  // namespace prep
