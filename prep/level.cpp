#include "prep/level.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "prep/fir.h"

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

class Level final : public Stage {
 public:
  explicit Level(const LevelSettings& s)
      : settings_(s),
        hilbert_(hilbertTaps(static_cast<std::size_t>(std::lround(4.0 * s.halfCell)) | 1)),
        hilbertHalf_(hilbert_.length() / 2),
        boxHalf_(static_cast<std::size_t>(std::lround(0.25 * s.halfCell))),
        box_(2 * boxHalf_ + 1, 0.0f),
        quietLength_(std::max<std::size_t>(s.quietLength, 1)),
        enveloped_(hilbertHalf_ + boxHalf_),
        longestHalfWave_(static_cast<std::int64_t>(std::lround(kLongestHalfWave * s.halfCell))),
        latency_(enveloped_ + std::max(quietLength_, static_cast<std::size_t>(longestHalfWave_))),
        samples_(std::bit_ceil(latency_ + hilbertHalf_ + 1)),
        envelopes_(samples_.size(), 0.0f),
        gains_(samples_.size(), 0.0f) {}

  void process(std::span<const float> in, std::vector<float>& out) override {
    const auto quiet = static_cast<float>(settings_.quiet);
    quadrature_.clear();
    hilbert_.process(in, quadrature_);
    float* y = appendTo(out, in.size());
    for (std::size_t n = 0; n < in.size(); ++n) {
      const std::int64_t i = count_++;
      samples_[slot(i)] = in[n];
      // The envelope of the sample hilbertHalf_ back: the magnitude of the signal and its
      // quadrature partner, which follows the level within a cycle...
      const std::int64_t centre = i - static_cast<std::int64_t>(hilbertHalf_);
      const float x = centre >= 0 ? samples_[slot(centre)] : 0.0f, q = quadrature_[n];
      const float magnitude = std::sqrt(x * x + q * q);
      // ...averaged over a quarter of a half cell, which the ramp of a dropout outlasts.
      boxSum_ += magnitude - box_[boxNext_];
      box_[boxNext_] = magnitude;
      boxNext_ = boxNext_ + 1 == box_.size() ? 0 : boxNext_ + 1;
      const std::int64_t enveloped = i - static_cast<std::int64_t>(enveloped_);
      if (enveloped >= 0) {
        const auto envelope = static_cast<float>(boxSum_ / static_cast<double>(box_.size()));
        envelopes_[slot(enveloped)] = envelope;
        judgeQuiet(enveloped, envelope < quiet);
        followHalfWave(enveloped);
      }
      // A sample leaves once its quiet stretch is known to be long enough to mute, or not;
      // until the first has come that far, the step gives silence.
      const std::int64_t leaving = i - static_cast<std::int64_t>(latency_);
      y[n] = leaving >= 0 ? shape(leaving) : 0.0f;
    }
  }

  std::size_t latency() const override { return latency_; }

 private:
  // The rings hold a power of two of samples: a sample's slot is its count masked, with no
  // division in the path of every sample.
  std::size_t slot(std::int64_t i) const {
    return static_cast<std::size_t>(i) & (samples_.size() - 1);
  }

  // The gain holds over each half wave, from one crossing of the middle to the next, so that
  // every extremum keeps its place and its shape: the level of the envelope where the half
  // wave peaks brings that peak to the peak level. A wisp of noise about a crossing peaks
  // where the envelope is the tape's and stays a wisp.
  void followHalfWave(std::int64_t at) {
    const float x = samples_[slot(at)];
    const bool crossed = (x > 0.0f && sign_ < 0) || (x < 0.0f && sign_ > 0);
    if (crossed || at - waveFrom_ >= longestHalfWave_) {
      // A stretch too short to be muted is raised no further than half the quiet level.
      const float floor = static_cast<float>(0.5 * settings_.quiet);
      const auto gain =
          static_cast<float>(kPeakLevel / std::max(envelopes_[slot(wavePeakAt_)], floor));
      for (std::int64_t j = waveFrom_; j < at; ++j) gains_[slot(j)] = gain;
      waveFrom_ = wavePeakAt_ = at;
      wavePeak_ = 0.0f;
    }
    if (x > 0.0f) sign_ = 1;
    if (x < 0.0f) sign_ = -1;
    if (std::fabs(x) > wavePeak_) wavePeak_ = std::fabs(x), wavePeakAt_ = at;
  }

  void judgeQuiet(std::int64_t at, bool quiet) {
    quietRun_ = quiet ? quietRun_ + 1 : 0;
    if (quietRun_ >= static_cast<std::int64_t>(quietLength_)) {
      mutedFrom_ = at - quietRun_ + 1;
      mutedTo_ = at + 1;
    }
  }

  float shape(std::int64_t at) const {
    if (settings_.mute && (at < settings_.muteBefore || (at >= mutedFrom_ && at < mutedTo_)))
      return 0.0f;
    const float x = samples_[slot(at)];
    if (!settings_.envelope) return static_cast<float>(x * kPeakLevel / settings_.level);
    if (settings_.holdOverHalfWaves) return x * gains_[slot(at)];
    // A stretch too short to be muted is raised no further than half the quiet level.
    const auto floor = static_cast<float>(0.5 * settings_.quiet);
    return static_cast<float>(kPeakLevel * x / std::max(envelopes_[slot(at)], floor));
  }

  LevelSettings settings_;
  BlockFir hilbert_;
  std::vector<float> quadrature_;
  std::size_t hilbertHalf_, boxHalf_;
  std::vector<float> box_;
  std::size_t boxNext_ = 0;
  double boxSum_ = 0.0;
  std::size_t quietLength_;
  std::size_t enveloped_;         // how far back the envelope of a sample is known
  std::int64_t longestHalfWave_;  // a half wave is cut after this many samples
  std::size_t latency_;
  std::vector<float> samples_, envelopes_, gains_;
  std::int64_t count_ = 0;
  // The half wave being followed.
  int sign_ = 0;
  std::int64_t waveFrom_ = 0, wavePeakAt_ = 0;
  float wavePeak_ = 0.0f;
  std::int64_t quietRun_ = 0;
  std::int64_t mutedFrom_ = -1, mutedTo_ = -1;
};

}  // namespace

double quietLevel(double level, double noise) {
  return std::clamp(kQuietOverNoise * noise, kQuietLowest * level, kQuietHighest * level);
}

std::unique_ptr<Stage> makeLevel(const LevelSettings& settings) {
  return std::make_unique<Level>(settings);
}

}  // namespace prep
