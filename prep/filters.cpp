#include "prep/filters.h"

#include <cmath>
#include <complex>
#include <numbers>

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
    for (const float x : in) {
      const double average = second_.push(first_.push(x));
      out.push_back(static_cast<float>(delay_.push(x) - average));
    }
  }
  std::size_t latency() const override { return 2 * first_.latency(); }

 private:
  BoxAverage first_, second_;
  Delay delay_;
};

class HighPassUndo final : public Stage {
 public:
  explicit HighPassUndo(double corner)
      : omega_(2.0 * std::numbers::pi * corner), keep_(1.0 - omega_ / 50.0) {}
  void process(std::span<const float> in, std::vector<float>& out) override {
    for (const float x : in) {
      // The high-pass took away what its integral held; the integral leaks a little, so
      // that the DC left in the signal cannot run it away.
      sum_ = sum_ * keep_ + x;
      out.push_back(static_cast<float>(x + omega_ * sum_));
    }
  }
  std::size_t latency() const override { return 0; }

 private:
  double omega_, keep_;
  double sum_ = 0.0;
};

class BandLimit final : public Stage {
 public:
  BandLimit(double cutoff, std::size_t halfLength)
      : taps_(2 * halfLength + 1), ring_(2 * taps_.size()) {
    // Blackman window: the hiss above the band falls by more than 70 dB.
    double total = 0.0;
    const double n = static_cast<double>(taps_.size() - 1);
    for (std::size_t i = 0; i < taps_.size(); ++i) {
      const double t = static_cast<double>(i) - static_cast<double>(halfLength);
      const double sinc =
          t == 0.0 ? 2.0 * cutoff
                   : std::sin(2.0 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
      const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / n;
      const double window = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
      taps_[i] = static_cast<float>(sinc * window);
      total += taps_[i];
    }
    for (float& tap : taps_) tap = static_cast<float>(tap / total);  // unit gain at DC
  }
  void process(std::span<const float> in, std::vector<float>& out) override {
    const std::size_t length = taps_.size();
    for (const float x : in) {
      // The ring holds every sample twice, so that the window is always one straight run.
      ring_[next_] = ring_[next_ + length] = x;
      next_ = next_ + 1 == length ? 0 : next_ + 1;
      const float* window = &ring_[next_];
      float sum = 0.0f;
      for (std::size_t i = 0; i < length; ++i) sum += window[i] * taps_[i];
      out.push_back(sum);
    }
  }
  std::size_t latency() const override { return taps_.size() / 2; }

 private:
  std::vector<float> taps_;
  std::vector<float> ring_;
  std::size_t next_ = 0;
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
  const double omega = 2.0 * std::numbers::pi * corner;
  const double keep = 1.0 - omega / 50.0;
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * frequency);
  return std::abs(1.0 + omega / (1.0 - keep * z));
}

std::unique_ptr<Stage> makeBandLimit(double halfCell) {
  return std::make_unique<BandLimit>(1.5 / halfCell,
                                     static_cast<std::size_t>(std::lround(4.0 * halfCell)));
}

}  // namespace prep
