// What one channel of a recording shows of a tape: clipping, and the leaders, where the tape
// repeats one bit and the wave turns every half bit cell.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "prep/recording/positions.h"

namespace prep {

// A leader as the analysis sees it: a run of equal intervals between extrema. Its positions
// are of one space: frames of the recording (`Leader`), or samples of the prepared signal
// (`PreparedLeader`).
template <class Space>
struct LeaderOf {
  double first = 0.0;  // position of its first extremum
  double last = 0.0;   // of its last
  long intervals = 0;
  double level = 0.0;         // mean distance of its extrema from the middle
  double lastHalfCell = 0.0;  // over its last fifty bits or so
  bool beforeData = false;    // short and long intervals follow: it is more than a tone
  double halfCell() const { return (last - first) / static_cast<double>(intervals); }
};

using Leader = LeaderOf<InFrames>;
using PreparedLeader = LeaderOf<InSamples>;

// A sync byte counts only behind a leader of at least this many equal bits: a wrong
// polarity, or noise, can also give the sync byte, but not behind a leader.
inline constexpr long kLeaderBits = 64;

// A leader is at least this many intervals long (a leader carries at least 64 zero
// bits, two intervals each; a little less is allowed for a first interval lost in noise).
inline constexpr long kLeaderIntervals = 100;

// The slow middle level of a signal, which moves with its DC and wander, not with the wave:
// followed twice over, so that the wave itself leaves no ripple in it.
struct Middle {
  // For a signal of `rate` samples a second: how fast it follows.
  static float gainAt(double rate);

  void start(float at) { raw = level = at; }
  void follow(float x, float gain) {
    raw = (1.0f - gain) * raw + gain * x;
    level = (1.0f - gain) * level + gain * raw;
  }
  float raw = 0.0f, level = 0.0f;
};

// Of a stretch of one channel.
struct ChannelAnalysis {
  // The middle level is kept once every so many of the analyser's means: it moves over tens
  // of milliseconds, and a few milliseconds apart it shows all its wander.
  static constexpr long kMeansPerMiddle = 64;

  long clipped = 0;  // samples at full scale
  double sum = 0.0;  // of its samples
  std::vector<Leader> leaders;
  std::vector<float> middles;  // the middle level, every kMeansPerMiddle means

  // Takes in the stretch that follows; a leader that both have seen becomes one.
  void append(const ChannelAnalysis& later);
};

// Follows one channel through a stretch of the recording. It looks at the means of a few
// frames each, some 20 000 a second: a leader's tone needs no more.
class ChannelAnalyser {
 public:
  static std::size_t framesPerMean(double rate);

  // The first frame it is given is frame `start` of the recording.
  ChannelAnalyser(double rate, std::int64_t start);
  // Takes the channel's sample out of each frame of the block. Frames that are not its `own`
  // lead up to the stretch: only their last leader counts, and the middle they lead to.
  void take(std::span<const float> block, std::size_t channel, std::size_t channels, bool own);
  ChannelAnalysis finish();

 private:
  void extremum(double position, float value);
  void lookForData(double interval);
  void endRun();

  ChannelAnalysis result_;
  std::size_t framesPerMean_;
  double start_;
  float middleGain_, smoothGain_, envelopeKeep_;
  std::vector<float> means_;  // of the block
  struct State {
    // The middle level, followed slowly, and the wave about it, smoothed a little.
    Middle middle;
    float smooth = 0.0f, smoother = 0.0f;
    // The envelope and the search for the next extremum: it counts once the wave has turned
    // back from it by a good part of the envelope.
    float envelope = 0.0f, sought = 1.0f;
    float best = 0.0f, beforeBest = 0.0f, afterBest = 0.0f;
    long bestAt = 0, at = 0;
  } state_;
  // The run of equal intervals that may be a leader.
  double lastExtremum_ = -1.0, lastInterval_ = 0.0;
  Leader run_;
  // The intervals still to be seen behind the last leader, and the long ones among those seen.
  int behind_ = 0, longBehind_ = 0;
};

}  // namespace prep
