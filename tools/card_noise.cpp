#include "tools/card_noise.h"

#include <cmath>
#include <numbers>

namespace tapegen {

namespace {

// Below this the coloured hiss is flat: it models the sound, not the weather.
constexpr double kLowestHertz = 10;

// How much of its state a one-pole low-pass at `hertz` keeps from one sample to the next.
double keepOf(double hertz, double rate) { return std::exp(-2 * std::numbers::pi * hertz / rate); }

// The variance of a one-pole low-pass that keeps `keep` of its state, fed by white input
// of variance 1 through the gain (1 - keep).
double varianceOf(double keep) { return (1 - keep) / (1 + keep); }

}  // namespace

HissSource::HissSource(const Hiss& hiss, double rate, std::uint64_t seed, int channel)
    : white_(hiss.white),
      pink_(hiss.pink),
      brown_(hiss.brown),
      hiss_(randomFor(seed, Stream::Hiss, static_cast<std::uint64_t>(channel))),
      pinkInput_(randomFor(seed, Stream::Noise, 2 * static_cast<std::uint64_t>(channel))),
      brownInput_(randomFor(seed, Stream::Noise, 2 * static_cast<std::uint64_t>(channel) + 1)) {
  // Pink: low-passes an octave apart, each fed by white noise of its own with a power
  // inverse to its corner, so that each holds the same power and their sum falls by 3 dB
  // an octave.
  if (pink_ > 0) {
    double total = 0;
    for (double hertz = kLowestHertz; hertz < rate / 2; hertz *= 2) {
      const double keep = keepOf(hertz, rate);
      pinkPoles_.push_back({keep, 1 / std::sqrt(hertz), 0});
      total += varianceOf(keep) / hertz;
    }
    // Scaled to a standard deviation of 1, each starting as if it had always run.
    for (Pole& pole : pinkPoles_) {
      pole.weight /= std::sqrt(total);
      pole.state = pole.weight * std::sqrt(varianceOf(pole.keep)) * pinkInput_.gaussian();
    }
  }
  if (brown_ > 0) {
    const double keep = keepOf(kLowestHertz, rate);
    const double weight = 1 / std::sqrt(varianceOf(keep));
    brownPole_ = {keep, weight, brownInput_.gaussian()};
  }
}

double HissSource::next() {
  double sum = 0;
  if (white_ > 0) sum += white_ * hiss_.gaussian();
  if (pink_ > 0) {
    // Evenly spread input of variance 1: the sum of the poles is near enough normal.
    double pink = 0;
    for (Pole& pole : pinkPoles_) {
      pole.state = pole.keep * pole.state +
                   (1 - pole.keep) * pole.weight * std::numbers::sqrt3 * pinkInput_.symmetric();
      pink += pole.state;
    }
    sum += pink_ * pink;
  }
  if (brown_ > 0) {
    brownPole_.state = brownPole_.keep * brownPole_.state +
                       (1 - brownPole_.keep) * brownPole_.weight * brownInput_.gaussian();
    sum += brown_ * brownPole_.state;
  }
  return sum;
}

HumSource::HumSource(const Hum& hum, double rate, std::uint64_t seed)
    : level_(hum.level), omega_(2 * std::numbers::pi * hum.hertz / rate) {
  Random phases = randomFor(seed, Stream::Hum);
  for (double& phase : phases_) phase = 2 * std::numbers::pi * phases.unit();
}

double HumSource::at(double n) const {
  if (!(level_ > 0)) return 0;
  double hum = 0;
  for (int k = 1; k <= kHarmonics; ++k)
    hum += level_ / k * std::sin(k * omega_ * n + phases_[k - 1]);
  return hum;
}

}  // namespace tapegen
