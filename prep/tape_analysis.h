// What one channel of a recording shows of a tape, found in one pass over it: its level,
// DC and wander, clipping, the intervals between its extrema, and the leaders, where the
// tape repeats one bit and the wave turns every half bit cell.
#pragma once

#include <cstdint>
#include <vector>

namespace prep {

// A leader as the analysis sees it: a run of equal intervals between extrema.
struct Leader {
  double first = 0.0;  // position of its first extremum, in frames of the recording
  double last = 0.0;   // of its last
  long intervals = 0;
  double level = 0.0;  // mean distance of its extrema from the middle
  double halfCell() const { return (last - first) / static_cast<double>(intervals); }
};

// A leader is at least this many intervals long (a leader carries at least 64 zero
// bits, two intervals each; a little less is allowed for a first interval lost in noise).
inline constexpr long kLeaderIntervals = 100;

// Intervals are counted in bins of a quarter sample, up to this length.
inline constexpr int kHistogramBinsPerSample = 4;
inline constexpr double kLongestInterval = 4096.0;

struct ChannelAnalysis {
  long frames = 0;
  double mean = 0.0;            // the DC offset
  double wander = 0.0;          // half the range of the slow middle level about its mean
  double peak = 0.0;            // largest magnitude
  long clipped = 0;             // samples at full scale
  std::vector<long> histogram;  // intervals between extrema
  std::vector<Leader> leaders;
  long leaderIntervals() const;
  // The most common interval, in frames, or 0 when the histogram is empty.
  double commonInterval() const;
};

class ChannelAnalyser {
 public:
  ChannelAnalyser(double rate, float fullScale);
  void push(float x);
  ChannelAnalysis finish();

 private:
  void extremum(double position, double value);
  void endRun();

  ChannelAnalysis result_;
  float fullScale_;
  // The middle level, followed slowly, and the wave about it, smoothed a little.
  double rawMiddle_ = 0.0, middle_ = 0.0, middleKeep_, middleLow_ = 0.0, middleHigh_ = 0.0;
  long settle_;
  double smooth_ = 0.0, smoother_ = 0.0, smoothKeep_;
  // The envelope and the search for the next extremum: it counts once the wave has turned
  // back from it by a good part of the envelope.
  double envelope_ = 0.0, envelopeKeep_;
  bool seekingMax_ = true;
  double bestValue_ = 0.0;
  long bestAt_ = -1;
  double beforeBest_ = 0.0, afterBest_ = 0.0, previous_ = 0.0;
  bool afterPending_ = false;
  long at_ = 0;
  double sum_ = 0.0;
  // The run of equal intervals that may be a leader.
  double lastExtremum_ = -1.0;
  double runFirst_ = 0.0, runLast_ = 0.0, runSum_ = 0.0, runLevel_ = 0.0;
  long runIntervals_ = 0;
};

}  // namespace prep
