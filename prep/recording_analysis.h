// The analysis of a whole recording: every channel looked at in one pass, the channels
// that carry the tape chosen, and the tape's half bit cell, level, DC, wander, noise and
// clipping measured in its leaders.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "prep/audio_reader.h"
#include "prep/channel_choice.h"
#include "prep/tape_analysis.h"

namespace prep {

struct RecordingAnalysis {
  std::vector<ChannelAnalysis> channels;
  std::vector<ChannelFacts> facts;
  ChannelChoice choice;
  // Of the chosen signal, in frames of the recording and in its full scale.
  double halfCell = 0.0;
  std::vector<Leader> leaders;
  double level = 0.0;  // peak distance of the leaders' extrema from the middle
  double mean = 0.0;
  double wander = 0.0;
  double snrDb = 0.0;
  // The third harmonic of the leaders' tone against the tone itself: a third for a wave of
  // edges, a square wave; next to nothing for a smooth one.
  double thirdHarmonic = 0.0;
  double clipped = 0.0;  // fraction of the samples of the chosen channels at full scale
  bool silent = false;   // nothing but digital silence
};

// Above this share of the third harmonic the computer wrote edges, as far as the deck
// passed them on.
inline constexpr double kEdgesThirdHarmonic = 0.12;
bool writtenInEdges(const RecordingAnalysis& analysis);

// Reads the whole recording once (and its leaders once more); `progress` is told each
// block's frames. A failure to read is left in reader.error().
RecordingAnalysis analyseRecording(AudioReader& reader, int forcedChannel,
                                   const std::function<void(long)>& progress);

// The ratio of the power of a leader's wave to that of what is not its wave, in dB: the
// wave is its fundamental and odd harmonics at the leader's frequency.
double leaderSnrDb(const std::vector<float>& samples, double halfCell);

}  // namespace prep
