#include "prep/recording/tape_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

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
constexpr float kTurnFraction = 0.4f;
// An interval belongs to a run when it differs from the run's mean by less than this part of
// it, and the cycle it ends by less than that: a wave clipped on one side limps.
constexpr double kIntervalTolerance = 0.45, kCycleTolerance = 0.17;
// The intervals over which a leader's last pace is averaged.
constexpr double kPaceIntervals = 48.0;
// Data follows a leader when so many intervals are a tape's, and at least two of them long.
constexpr int kDataIntervals = 24;
// Far below any sound: keeps the followers, in digital silence, off the tiniest floats,
// with which processors reckon a hundred times slower.
constexpr float kTiny = 1e-18f;

float keepFor(double seconds, double rate) {
  return static_cast<float>(std::exp(-1.0 / (seconds * rate)));
}

}  // namespace

float Middle::gainAt(double rate) { return 1.0f - keepFor(kMiddleSeconds, rate); }

void ChannelAnalysis::append(const ChannelAnalysis& later) {
  clipped += later.clipped;
  sum += later.sum;
  middles.insert(middles.end(), later.middles.begin(), later.middles.end());
  for (const Leader& leader : later.leaders) {
    if (leaders.empty() || leader.first >= leaders.back().last - 0.5 * leader.halfCell()) {
      leaders.push_back(leader);
    } else if (Leader& begun = leaders.back(); leader.last > begun.last) {
      begun.intervals += std::lround((leader.last - begun.last) / leader.halfCell());
      begun.last = leader.last;
      begun.lastHalfCell = leader.lastHalfCell;
    }
    leaders.back().beforeData |= leader.beforeData;
  }
}

std::size_t ChannelAnalyser::framesPerMean(double rate) {
  return static_cast<std::size_t>(std::clamp(rate / 20000.0, 1.0, 64.0));
}

ChannelAnalyser::ChannelAnalyser(double rate, std::int64_t start)
    : framesPerMean_(framesPerMean(rate)),
      start_(static_cast<double>(start) + 0.5 * static_cast<double>(framesPerMean_ - 1)) {
  rate /= static_cast<double>(framesPerMean_);
  middleGain_ = Middle::gainAt(rate);
  smoothGain_ = 1.0f - keepFor(1.0 / (2 * std::numbers::pi * std::min(kSmoothHz, rate / 5)), rate);
  envelopeKeep_ = keepFor(kEnvelopeSeconds, rate);
}

void ChannelAnalyser::take(std::span<const float> block, std::size_t channel, std::size_t channels,
                           bool own) {
  const std::size_t stride = framesPerMean_ * channels, means = block.size() / stride;
  means_.assign(means, kTiny);
  float* mean = means_.data();
  const float scale = 1.0f / static_cast<float>(framesPerMean_);
  for (std::size_t i = channel; i < stride; i += channels)
    for (std::size_t n = 0; n < means; ++n) mean[n] += scale * block[n * stride + i];

  State s = state_;  // in registers through the block
  if (s.at == 0) {
    float first = 0.0f;
    for (std::size_t n = 0; n < means; ++n) first += mean[n] / static_cast<float>(means);
    s.middle.start(first);
  }
  if (own) {
    // In lanes that need not wait for each other.
    std::array<float, 8> lanes{};
    std::size_t n = 0;
    for (; n + lanes.size() <= means; n += lanes.size())
      for (std::size_t k = 0; k < lanes.size(); ++k) lanes[k] += mean[n + k];
    for (; n < means; ++n) lanes[0] += mean[n];
    const double sum =
        std::accumulate(lanes.begin(), lanes.end(), 0.0) - kTiny * static_cast<double>(means);
    result_.sum += sum * static_cast<double>(framesPerMean_);
  }
  const float middleGain = middleGain_;
  const float smoothGain = smoothGain_, smoothKeep = 1.0f - smoothGain;
  constexpr long kEvery = ChannelAnalysis::kMeansPerMiddle;
  for (std::size_t n = 0; n < means;) {
    if (own && s.at % kEvery == 0) result_.middles.push_back(s.middle.level);
    const std::size_t upTo = std::min(means, n + static_cast<std::size_t>(kEvery - s.at % kEvery));
    for (; n < upTo; ++n, ++s.at) {
      const float x = mean[n], previous = s.smoother;
      s.middle.follow(x, middleGain);
      s.smooth = smoothKeep * s.smooth + smoothGain * (x - s.middle.level + kTiny);
      const float v = s.smoother = smoothKeep * s.smoother + smoothGain * s.smooth;
      s.envelope = std::max(std::fabs(v), s.envelope * envelopeKeep_);

      const float beyond = s.sought * (v - s.best);
      if (beyond <= 0.0f) {
        if (s.at == s.bestAt + 1) s.afterBest = v;
        if (-beyond <= kTurnFraction * s.envelope) continue;
        // The turn is certain: the extremum lies between its neighbours, where a parabola
        // through the three samples peaks.
        const float curve = s.beforeBest - 2.0f * s.best + s.afterBest;
        const float offset = curve != 0.0f ? 0.5f * (s.beforeBest - s.afterBest) / curve : 0.0f;
        const double at = static_cast<double>(s.bestAt) + std::clamp(offset, -0.5f, 0.5f);
        extremum(start_ + at * static_cast<double>(framesPerMean_), s.best);
        s.sought = -s.sought;
      }
      s.best = v;
      s.bestAt = s.at;
      s.beforeBest = previous;
    }
  }
  state_ = s;
  // The last may have ended too near the stretch for the one before to see what follows it.
  if (!own && result_.leaders.size() > 1)
    result_.leaders.erase(result_.leaders.begin(), result_.leaders.end() - 1);
}

void ChannelAnalyser::extremum(double position, float value) {
  if (lastExtremum_ >= 0.0) {
    const double interval = position - lastExtremum_, pace = run_.lastHalfCell;
    const double cycle = interval + lastInterval_;
    if (std::fabs(interval - pace) > kIntervalTolerance * pace * (run_.intervals < 2 ? 2 : 1) ||
        (run_.intervals > 1 && std::fabs(cycle - 2.0 * pace) > kCycleTolerance * 2.0 * pace))
      endRun();
    if (behind_ > 0) lookForData(interval);
    if (run_.intervals++ == 0) run_.first = lastExtremum_;
    run_.lastHalfCell += (interval - run_.lastHalfCell) /
                         std::min(static_cast<double>(run_.intervals), kPaceIntervals);
    lastInterval_ = interval;
    run_.level += std::fabs(value);
    run_.last = position;
  }
  lastExtremum_ = position;
}

void ChannelAnalyser::lookForData(double interval) {
  Leader& leader = result_.leaders.back();
  const double halfCells = interval / leader.lastHalfCell;
  longBehind_ += halfCells > 1.4;
  if (halfCells < 0.55 || halfCells > 2.6)
    behind_ = 0;
  else if (--behind_ == 0)
    leader.beforeData = longBehind_ >= 2;
}

void ChannelAnalyser::endRun() {
  if (run_.intervals >= kLeaderIntervals) {
    // The level as recorded, before the smoothing took a little off the leader's tone.
    const double w = std::numbers::pi * static_cast<double>(framesPerMean_) / run_.halfCell();
    const double k = 1.0 - smoothGain_;
    const double gain = (1.0 - k) * (1.0 - k) / (1.0 - 2.0 * k * std::cos(w) + k * k);
    run_.level /= gain * static_cast<double>(run_.intervals);
    result_.leaders.push_back(run_);
    behind_ = kDataIntervals;
    longBehind_ = 0;
  }
  run_ = {};
}

ChannelAnalysis ChannelAnalyser::finish() {
  endRun();
  return result_;
}

}  // namespace prep
