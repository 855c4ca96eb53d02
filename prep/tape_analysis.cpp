#include "prep/tape_analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace prep {

namespace {

// Seconds of the slow followers: the middle level moves with the wander, not the wave; the
// envelope holds over a dropout of a few milliseconds.
constexpr double kMiddleSeconds = 0.05;
constexpr double kEnvelopeSeconds = 0.02;
// The smoothing against hiss before the extrema are looked for: two first-order low-passes
// at about five times the tape's lowest tone (460 Hz at its nominal speed), so that hiss
// does not shake the extrema of a leader out of their places.
constexpr double kSmoothHz = 2500.0;
// An extremum counts once the wave has come back from it by this part of the envelope.
constexpr double kTurnFraction = 0.4;
// Two intervals belong to one run when they differ by less than this part of its mean.
constexpr double kRunTolerance = 0.25;

double keepFor(double seconds, double rate) { return std::exp(-1.0 / (seconds * rate)); }

}  // namespace

long ChannelAnalysis::leaderIntervals() const {
  long total = 0;
  for (const Leader& leader : leaders) total += leader.intervals;
  return total;
}

double ChannelAnalysis::commonInterval() const {
  // The bin with the most intervals once each is summed with its neighbours within half a
  // sample, so that an interval that falls between two bins is not split.
  long best = 0;
  std::size_t bestBin = 0;
  const std::size_t reach = kHistogramBinsPerSample / 2;
  for (std::size_t i = reach; i + reach < histogram.size(); ++i) {
    long count = 0;
    for (std::size_t j = i - reach; j <= i + reach; ++j) count += histogram[j];
    if (count > best) best = count, bestBin = i;
  }
  return best == 0 ? 0.0 : static_cast<double>(bestBin) / kHistogramBinsPerSample;
}

ChannelAnalyser::ChannelAnalyser(double rate, float fullScale)
    : fullScale_(fullScale),
      middleKeep_(keepFor(kMiddleSeconds, rate)),
      settle_(static_cast<long>(3 * kMiddleSeconds * rate)),
      smoothKeep_(keepFor(1.0 / (2 * std::numbers::pi * std::min(kSmoothHz, rate / 5)), rate)),
      envelopeKeep_(keepFor(kEnvelopeSeconds, rate)) {
  result_.histogram.assign(static_cast<std::size_t>(kLongestInterval * kHistogramBinsPerSample), 0);
}

void ChannelAnalyser::push(float x) {
  ++result_.frames;
  sum_ += x;
  result_.peak = std::max(result_.peak, static_cast<double>(std::fabs(x)));
  if (x >= fullScale_ || x <= -1.0f) ++result_.clipped;
  // The middle level, followed twice over, so that the wave itself leaves no ripple in it.
  rawMiddle_ = at_ == 0 ? x : rawMiddle_ * middleKeep_ + (1.0 - middleKeep_) * x;
  middle_ = at_ == 0 ? x : middle_ * middleKeep_ + (1.0 - middleKeep_) * rawMiddle_;
  if (at_ == settle_) middleLow_ = middleHigh_ = middle_;
  if (at_ > settle_) {
    middleLow_ = std::min(middleLow_, middle_);
    middleHigh_ = std::max(middleHigh_, middle_);
  }
  const double wave = x - middle_;
  smooth_ = smooth_ * smoothKeep_ + (1.0 - smoothKeep_) * wave;
  smoother_ = smoother_ * smoothKeep_ + (1.0 - smoothKeep_) * smooth_;
  const double v = smoother_;
  envelope_ = std::max(std::fabs(v), envelope_ * envelopeKeep_);

  if (afterPending_) {
    afterBest_ = v;
    afterPending_ = false;
  }
  const bool better = seekingMax_ ? v > bestValue_ : v < bestValue_;
  if (bestAt_ < 0 || better) {
    bestValue_ = v;
    bestAt_ = at_;
    beforeBest_ = previous_;
    afterPending_ = true;
    afterBest_ = v;
  } else if (std::fabs(v - bestValue_) > kTurnFraction * envelope_ && !afterPending_) {
    // The turn is certain: the extremum lies between its neighbours, where a parabola
    // through the three samples peaks.
    const double curve = beforeBest_ - 2.0 * bestValue_ + afterBest_;
    double offset = curve != 0.0 ? 0.5 * (beforeBest_ - afterBest_) / curve : 0.0;
    offset = std::clamp(offset, -0.5, 0.5);
    extremum(static_cast<double>(bestAt_) + offset, bestValue_);
    seekingMax_ = !seekingMax_;
    bestValue_ = v;
    bestAt_ = at_;
    beforeBest_ = previous_;
    afterPending_ = true;
  }
  previous_ = v;
  ++at_;
}

void ChannelAnalyser::extremum(double position, double value) {
  if (lastExtremum_ >= 0.0) {
    const double interval = position - lastExtremum_;
    const auto bin = static_cast<std::size_t>(interval * kHistogramBinsPerSample);
    if (bin < result_.histogram.size()) ++result_.histogram[bin];
    const double mean = runIntervals_ > 0 ? runSum_ / static_cast<double>(runIntervals_) : interval;
    if (runIntervals_ > 0 && std::fabs(interval - mean) > kRunTolerance * mean) endRun();
    if (runIntervals_ == 0) runFirst_ = lastExtremum_;
    runSum_ += interval;
    runLevel_ += std::fabs(value);
    ++runIntervals_;
    runLast_ = position;
  }
  lastExtremum_ = position;
}

void ChannelAnalyser::endRun() {
  if (runIntervals_ >= kLeaderIntervals) {
    Leader leader{runFirst_, runLast_, runIntervals_,
                  runLevel_ / static_cast<double>(runIntervals_)};
    // The level as recorded, before the smoothing took a little off the leader's tone.
    const double w = std::numbers::pi / leader.halfCell(), k = smoothKeep_;
    const double gain = (1.0 - k) * (1.0 - k) / (1.0 - 2.0 * k * std::cos(w) + k * k);
    leader.level /= gain;
    result_.leaders.push_back(leader);
  }
  runIntervals_ = 0;
  runSum_ = runLevel_ = 0.0;
}

ChannelAnalysis ChannelAnalyser::finish() {
  endRun();
  if (result_.frames > 0) result_.mean = sum_ / static_cast<double>(result_.frames);
  result_.wander = at_ > settle_ ? 0.5 * (middleHigh_ - middleLow_) : 0.0;
  return result_;
}

}  // namespace prep
