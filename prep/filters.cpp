#include "prep/filters.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "prep/fir.h"

namespace prep {

namespace {

// A centred moving average of odd length, run on a ring of the last samples.
class BoxAverage {
 public:
  explicit BoxAverage(std::size_t length) : ring_(length, 0.0) {}
  double push(double x) {
    sum_ += x - ring_[next_];
    ring_[next_] = x;
    next_ = next_ + 1 == ring_.size() ? 0 : next_ + 1;
    return sum_ / static_cast<double>(ring_.size());
  }
  std::size_t latency() const { return (ring_.size() - 1) / 2; }

 private:
  std::vector<double> ring_;
  std::size_t next_ = 0;
  double sum_ = 0.0;
};

// A delay line of a fixed length.
class Delay {
 public:
  explicit Delay(std::size_t length) : ring_(length + 1, 0.0f) {}
  float push(float x) {
    ring_[next_] = x;
    next_ = next_ + 1 == ring_.size() ? 0 : next_ + 1;
    return ring_[next_];
  }

 private:
  std::vector<float> ring_;
  std::size_t next_ = 0;
};

class WanderRemoval final : public Stage {
 public:
  explicit WanderRemoval(std::size_t length)
      : first_(length), second_(length), delay_(2 * first_.latency()) {}
  void process(std::span<const float> in, std::vector<float>& out) override {
    float* y = appendTo(out, in.size());
    for (const float x : in) {
      const double average = second_.push(first_.push(x));
      *y++ = static_cast<float>(delay_.push(x) - average);
    }
  }
  std::size_t latency() const override { return 2 * first_.latency(); }

 private:
  BoxAverage first_, second_;
  Delay delay_;
};

// A second-order section in direct form.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double operator()(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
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
  return {zeroes[0] / poles[0], zeroes[1] / poles[0], zeroes[2] / poles[0], poles[1] / poles[0],
          poles[2] / poles[0]};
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
  const Biquad f = highPassUndo(corner);
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * frequency);
  return std::abs((f.b0 + f.b1 * z + f.b2 * z * z) / (1.0 + f.a1 * z + f.a2 * z * z));
}

std::unique_ptr<Stage> makeBandLimit(double halfCell, double top) {
  return std::make_unique<BandLimit>(top * lowestFrequency(halfCell),
                                     static_cast<std::size_t>(std::lround(4.0 * halfCell)));
}

}  // namespace prep
