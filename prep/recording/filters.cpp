#include "prep/recording/filters.h"

#include <cmath>
#include <numbers>

#include "prep/recording/fir.h"
#include "tools/biquad.h"

namespace prep {

namespace {

using tapegen::Biquad;

// The triangle is two moving sums, one after the other: both are kept up from the three samples
// at its corners.
class WanderRemoval final : public Stage {
 public:
  explicit WanderRemoval(std::size_t length) : length_(length), recent_(2 * length) {}
  void process(std::span<const float> in, std::vector<float>& out) override {
    const float *x = recent_.with(in), *once = x - length_, *twice = once - length_;
    const double scale = 1.0 / static_cast<double>(length_ * length_);
    float* y = appendTo(out, in.size());
    double slope = slope_, sum = sum_;
    for (std::size_t i = 0; i < in.size(); ++i) {
      slope += (double{x[i]} - once[i]) - (double{once[i]} - twice[i]);
      sum += slope;
      y[i] = once[i + 1] - static_cast<float>(sum * scale);
    }
    slope_ = slope;
    sum_ = sum;
  }
  std::size_t latency() const override { return length_ - 1; }

 private:
  std::size_t length_;
  Recent recent_;
  double slope_ = 0.0, sum_ = 0.0;
};

// The inverse of a second-order Butterworth high-pass at `corner`, with its gain held at
// 64 below an eighth of the corner so that the lowest tones (DC, wander, hum) cannot run
// away: (s^2 + sqrt2 w s + w^2) / (s + w/8)^2, by the bilinear transform with the corner
// prewarped.
Biquad highPassUndo(double corner) {
  const double k = std::tan(std::numbers::pi * corner);  // the corner, prewarped, over 2 fs
  const double l = k / 8.0;
  const double zeroes[3] = {1.0 + std::numbers::sqrt2 * k + k * k, 2.0 * (k * k - 1.0),
                            1.0 - std::numbers::sqrt2 * k + k * k};
  const double poles[3] = {(1.0 + l) * (1.0 + l), 2.0 * (l * l - 1.0), (1.0 - l) * (1.0 - l)};
  return Biquad(zeroes[0] / poles[0], zeroes[1] / poles[0], zeroes[2] / poles[0],
                poles[1] / poles[0], poles[2] / poles[0]);
}

class HighPassUndo final : public Stage {
 public:
  explicit HighPassUndo(double corner) : filter_(highPassUndo(corner)) {}
  void process(std::span<const float> in, std::vector<float>& out) override {
    float* y = appendTo(out, in.size());
    Biquad filter = filter_;  // its state in registers through the block
    for (const float x : in) *y++ = static_cast<float>(filter(x));
    filter_ = filter;
  }
  std::size_t latency() const override { return 0; }

 private:
  Biquad filter_;
};

class BandLimit final : public Stage {
 public:
  BandLimit(double cutoff, std::size_t halfLength) : fir_(taps(cutoff, halfLength)) {}
  void process(std::span<const float> in, std::vector<float>& out) override {
    fir_.process(in, out);
  }
  std::size_t latency() const override { return fir_.length() / 2; }

 private:
  static std::vector<float> taps(double cutoff, std::size_t halfLength) {
    std::vector<float> taps(2 * halfLength + 1);
    // Blackman window: the hiss above the band falls by more than 70 dB.
    double total = 0.0;
    const double n = static_cast<double>(taps.size() - 1);
    for (std::size_t i = 0; i < taps.size(); ++i) {
      const double t = static_cast<double>(i) - static_cast<double>(halfLength);
      const double sinc =
          t == 0.0 ? 2.0 * cutoff
                   : std::sin(2.0 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
      const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / n;
      const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
      taps[i] = static_cast<float>(sinc * window);
      total += taps[i];
    }
    for (float& tap : taps) tap = static_cast<float>(tap / total);  // unit gain at DC
    // Exactly symmetric, as the rounding of the window might not leave it.
    for (std::size_t i = 0; i < halfLength; ++i) taps[taps.size() - 1 - i] = taps[i];
    return taps;
  }

  BlockFir fir_;
};

std::size_t oddLength(double length) {
  const auto half = static_cast<std::size_t>(std::lround(std::max(0.0, (length - 1.0) / 2.0)));
  return 2 * half + 1;
}

}  // namespace

std::unique_ptr<Stage> makeWanderRemoval(double halfCell) {
  return std::make_unique<WanderRemoval>(oddLength(5.3 * halfCell));
}

std::unique_ptr<Stage> makeHighPassUndo(double corner) {
  return std::make_unique<HighPassUndo>(corner);
}

double highPassUndoGain(double corner, double frequency) {
  return highPassUndo(corner).gainAt(frequency);
}

std::unique_ptr<Stage> makeBandLimit(double halfCell, double top, double reach) {
  return std::make_unique<BandLimit>(std::min(top * lowestFrequency(halfCell), 0.5),
                                     static_cast<std::size_t>(std::lround(reach * halfCell)));
}

}  // namespace prep
