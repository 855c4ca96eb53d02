#include "tools/gain_control.h"

#include <algorithm>
#include <cmath>

namespace tapegen {

namespace {

// The share of the way a one-pole follower goes in one sample, for a time constant in ms.
double stepOf(double milliseconds, double rate) {
  return milliseconds > 0 ? 1 - std::exp(-1000 / (milliseconds * rate)) : 1.0;
}

// The power of a healthy tape, in dB: each stretch between two turns is half a cosine.
const double kHealthyDb = 10 * std::log10(0.5);
// The power is smoothed over a few cycles of the tape before the control follows it, so
// that the gain does not follow the wave itself.
constexpr double kSmoothingMs = 2;
// Below any tape: the level of digital silence.
constexpr double kSilence = 1e-12;

}  // namespace

AutomaticGain::AutomaticGain(const GainControl& control, double rate)
    : present_(control.release > 0 && rate > 0),
      smoothing_(stepOf(kSmoothingMs, rate)),
      attack_(stepOf(control.attack, rate)),
      release_(stepOf(control.release, rate)),
      range_(control.range),
      // It starts low, with the gain all the way up.
      heard_(kHealthyDb - control.range) {}

double AutomaticGain::operator()(double sample) {
  power_ += (sample * sample - power_) * smoothing_;
  const double level = 10 * std::log10(power_ + kSilence);
  heard_ += (level - heard_) * (level > heard_ ? attack_ : release_);
  return sample * std::pow(10.0, std::min(kHealthyDb - heard_, range_) / 20);
}

}  // namespace tapegen
