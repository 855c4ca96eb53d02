#include "prep/wave/level.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "prep/recording/fir.h"

namespace prep {

namespace {

// The quadrature partner of the signal: a windowed ideal Hilbert transformer, odd taps
// only, antisymmetric; four half cells either way: long enough for the tape's lowest tones,
// short enough to follow the ramp of a dropout.
std::vector<float> hilbertTaps(std::size_t half) {
  std::vector<float> taps(2 * half + 1, 0.0f);
  for (std::size_t k = 1; k <= half; k += 2) {
    const double window =
        0.54 + 0.46 * std::cos(std::numbers::pi * static_cast<double>(k) / (half + 1.0));
    const auto tap = static_cast<float>(2.0 / (std::numbers::pi * static_cast<double>(k)) * window);
    taps[half + k] = -tap;
    taps[half - k] = tap;
  }
  return taps;
}

// No half wave of the tape is longer than two half cells; one longer than this is silence
// or noise, and its gain is set without waiting for its end.
constexpr double kLongestHalfWave = 4.0;

// The level of the signal from sample to sample: the magnitude of the signal and its quadrature
// partner, which follows it within a cycle, averaged over half a half cell, which the ramp of a
// dropout outlasts.
class Envelope {
 public:
  explicit Envelope(double halfCell)
      : hilbert_(hilbertTaps(static_cast<std::size_t>(std::lround(4.0 * halfCell)) | 1)),
        average_(averageTaps(static_cast<std::size_t>(std::lround(0.25 * halfCell)))),
        recent_(latency()) {}

  std::size_t latency() const { return hilbert_.length() / 2 + average_.length() / 2; }

  // Appends the samples of latency() before to `samples`, and their levels to `levels`.
  void process(std::span<const float> in, std::vector<float>& samples, std::vector<float>& levels) {
    magnitudes_.clear();
    hilbert_.process(in, magnitudes_);
    const float *block = recent_.with(in), *x = block - hilbert_.length() / 2;
    float* q = magnitudes_.data();
    for (std::size_t i = 0; i < in.size(); ++i) q[i] = std::sqrt(x[i] * x[i] + q[i] * q[i]);
    average_.process(magnitudes_, levels);
    samples.insert(samples.end(), block - latency(), block - latency() + in.size());
  }

 private:
  static std::vector<float> averageTaps(std::size_t half) {
    return std::vector<float>(2 * half + 1, 1.0f / static_cast<float>(2 * half + 1));
  }

  BlockFir hilbert_, average_;
  Recent recent_;
  std::vector<float> magnitudes_;
};

class Level final : public Stage {
 public:
  explicit Level(const LevelSettings& s)
      : settings_(s),
        envelope_(s.halfCell),
        // A stretch too short to be muted is raised no further than half the quiet level.
        floor_(std::max(static_cast<float>(0.5 * s.quiet), 1e-12f)),
        longestHalfWave_(static_cast<std::size_t>(std::lround(kLongestHalfWave * s.halfCell)) + 1),
        quietLength_(std::max<std::size_t>(s.quietLength, 1)),
        held_(std::max(quietLength_, longestHalfWave_)),
        samples_(held_),
        levels_(held_),
        muted_(held_, true),
        leaving_(-static_cast<std::int64_t>(latency())),
        waveFrom_(held_) {}

  // A sample is held until its half wave has ended, and its quiet stretch is known to be long
  // enough to mute, or not.
  void process(std::span<const float> in, std::vector<float>& out) override {
    envelope_.process(in, samples_, levels_);
    muted_.resize(samples_.size());
    if (!settings_.envelope)
      scale(held_, samples_.size(), static_cast<float>(settings_.level));
    else if (settings_.holdOverHalfWaves)
      scaleHalfWaves(in.size());
    else
      scaleSamples();
    if (settings_.mute) markQuiet();

    float* y = appendTo(out, in.size());
    const float* x = samples_.data();
    const std::uint8_t* muted = muted_.data();
    for (std::size_t i = 0; i < in.size(); ++i) y[i] = x[i] * static_cast<float>(1 - muted[i]);
    if (settings_.mute)
      std::fill_n(y, std::clamp<std::int64_t>(settings_.muteBefore - leaving_, 0, std::ssize(in)),
                  0);
    leaving_ += std::ssize(in);
    samples_.erase(samples_.begin(), samples_.begin() + std::ssize(in));
    levels_.erase(levels_.begin(), levels_.begin() + std::ssize(in));
    muted_.erase(muted_.begin(), muted_.begin() + std::ssize(in));
  }

  std::size_t latency() const override { return envelope_.latency() + held_; }

 private:
  void scale(std::size_t from, std::size_t to, float level) {
    const float gain = static_cast<float>(kPeakLevel) / level;
    for (float* x = samples_.data(); from < to; ++from) x[from] *= gain;
  }

  void scaleSamples() {
    float* x = samples_.data();
    const float *levels = levels_.data(), floor = floor_;
    for (std::size_t i = held_; i < samples_.size(); ++i)
      x[i] *= static_cast<float>(kPeakLevel) / (levels[i] > floor ? levels[i] : floor);
  }

  // The gain holds over each half wave, from one crossing of the middle to the next, so that
  // every extremum keeps its place and its shape: the level of the envelope where the half
  // wave peaks brings that peak to the peak level. A wisp of noise about a crossing peaks
  // where the envelope is the tape's and stays a wisp.
  void scaleHalfWaves(std::size_t leaving) {
    const float* x = samples_.data();
    for (;;) {
      const std::size_t limit = std::min(waveFrom_ + longestHalfWave_, samples_.size());
      const float sign = waveFrom_ < limit && x[waveFrom_] < 0.0f ? -1.0f : 1.0f;
      std::size_t end = waveFrom_, peakAt = waveFrom_;
      for (float peak = 0.0f, size; end < limit && !((size = sign * x[end]) < 0.0f); ++end) {
        peakAt = size > peak ? end : peakAt;
        peak = std::max(peak, size);
      }
      if (end == samples_.size()) break;
      scale(waveFrom_, end, std::max(levels_[peakAt], floor_));
      waveFrom_ = end;
    }
    waveFrom_ -= leaving;
  }

  // Looks only at every quietLength_-th sample until one is quiet: no stretch that is long
  // enough lies between two of them.
  void markQuiet() {
    const auto quiet = [&](std::size_t i) {
      return levels_[i] < static_cast<float>(settings_.quiet);
    };
    for (std::size_t at = held_; at < levels_.size();) {
      std::size_t from = at, to = at;
      while (to < levels_.size() && quiet(to)) ++to;
      while (to > at && from > 0 && quiet(from - 1)) --from;
      if (to - from >= quietLength_) std::fill(&muted_[from], &muted_[from] + (to - from), true);
      if (to + 1 >= levels_.size()) break;
      at = std::min(to + quietLength_, levels_.size() - 1);
    }
  }

  LevelSettings settings_;
  Envelope envelope_;
  float floor_;
  std::size_t longestHalfWave_, quietLength_, held_;
  // The samples held, then those of the block.
  std::vector<float> samples_, levels_;
  std::vector<std::uint8_t> muted_;
  std::int64_t leaving_;  // which sample of the signal the first of them is
  std::size_t waveFrom_;  // the first whose half wave has not ended
};

}  // namespace

double quietLevel(double level, double noise) {
  return std::clamp(kQuietOverNoise * noise, kQuietLowest * level, kQuietHighest * level);
}

std::unique_ptr<Stage> makeLevel(const LevelSettings& settings) {
  return std::make_unique<Level>(settings);
}

}  // namespace prep
