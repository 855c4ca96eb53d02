#include "prep/demodulator/bit_clock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <utility>

namespace prep {

namespace {

// The clock locks on so many stretches of the leader, of so many bits.
constexpr int kLockStretches = 8, kLockBits = 4;
// The share of a timing error that moves the clock, and that changes its speed.
constexpr double kPhaseGain = 0.45, kSpeedGain = 0.02;
// How fast the steady speed follows the speed, and the speed falls back to it while coasting.
constexpr double kSteadyGain = 1.0 / 32, kCoastGain = 1.0 / 8;
// The speed stays this close to the leader's.
constexpr double kSpeedRange = 0.3;
// The level is remembered like this from bit to bit: a dropout is coasted through, a long
// fade is followed, down to this many times the hiss.
constexpr float kLevelKept = 0.8f, kLevelOverNoise = 5.0f;
// The part of a cell by which a peak leans towards a change of bits.
constexpr double kLean = 0.17;
// About a bit's middle the wave curves as a tone of this many radians a cell does.
constexpr double kCurve = 0.8 * 2.0 * std::numbers::pi;

}  // namespace

BitClock::BitClock(SignalWindow& signal, const Equaliser& equaliser, double time, double period,
                   float level)
    : signal_(&signal),
      equaliser_(equaliser),
      time_(time),
      period_(period),
      steadyPeriod_(period),
      leaderPeriod_(period),
      leaderLevel_(std::max(level, 1e-9f)),
      level_(leaderLevel_),
      lowestLevel_(0.25f * leaderLevel_) {}

BitClock BitClock::onLeader(SignalWindow& signal, const Equaliser& equaliser, double time,
                            double period) {
  // The leader's tone in a few short stretches: how it turns from one to the next tells the
  // speed here, which wow and flutter make another than the leader's as a whole.
  std::array<std::complex<double>, kLockStretches> tones;
  std::complex<double> quarter = -1.0, turning;
  for (int i = 0; i < 4 * kLockBits * kLockStretches; ++i, quarter *= std::complex(0.0, 1.0))
    tones[i / (4 * kLockBits)] +=
        quarter * double{equaliser.at(signal, time + 0.25 * i * period).value};
  double level = 0.0;
  for (int i = 0; i < kLockStretches; ++i) {
    level += std::abs(tones[i]) / (2 * kLockBits * kLockStretches);
    if (i > 0) turning += tones[i] * std::conj(tones[i - 1]);
  }
  const double slower = std::arg(turning) / (2.0 * std::numbers::pi * kLockBits);
  const double turns = std::arg(tones[0]) / (2.0 * std::numbers::pi) - 0.5 * kLockBits * slower;
  return BitClock(signal, equaliser, time + (turns - std::floor(turns)) * period,
                  period / (1.0 - slower), static_cast<float>(level));
}

void BitClock::setNoise(float noise) {
  lowestLevel_ = std::min(kLevelOverNoise * noise, leaderLevel_);
}

Cell BitClock::cellAt(double time) const {
  Cell cell;
  read(cell, time, equaliser_.at(*signal_, time).value);
  return cell;
}

// Field by field, so that what reads the cell next is not held up.
void BitClock::read(Cell& cell, double time, float middle) const {
  const auto step = std::max<std::int64_t>(static_cast<std::int64_t>(leaderPeriod_ / 8.0 + 0.5), 1);
  const float* x = signal_->at(static_cast<std::int64_t>(time) - 8 * step, 16 * step + 1);
  float low = x[0], high = x[0];
  for (int i = 1; i <= 16; ++i)
    low = std::min(low, x[i * step]), high = std::max(high, x[i * step]);
  cell.time = time;
  cell.middle = middle;
  cell.boundary = equaliser_.at(*signal_, time + 0.5 * period_).value;
  cell.swing = high - low;
  cell.late = 0.0f;
  cell.steered = false;
}

void BitClock::next(Cell& cell) {
  const auto [value, slope] = equaliser_.at(*signal_, time_);
  read(cell, time_, value);

  level_ = std::max({std::fabs(value), kLevelKept * level_, lowestLevel_});
  const double weight = value / (double{level_} * level_), strength = weight * value;
  const double limit = leaderPeriod_ / 6.0, scale = leaderPeriod_ / kCurve;
  const double offset = weight * slope * (scale * scale);
  const double late = std::clamp(offset, -limit, limit);
  const double coasting = 1.0 - std::min(1.0, 4.0 * strength);

  // A peak leans towards the side on which the bit changes. For the steering that evens out
  // from bit to bit; who asks where one cell lies gets it without.
  const bool changes = cell.boundary * value > -0.5f * value * value;
  const double side = strength * (int{changes} - int{std::exchange(changed_, changes)});
  cell.late = static_cast<float>(std::clamp(offset - kLean * leaderPeriod_ * side, -limit, limit));
  cell.steered = true;

  time_ += period_ + kPhaseGain * late;
  period_ += kSpeedGain * late + kCoastGain * coasting * (steadyPeriod_ - period_);
  period_ =
      std::clamp(period_, (1.0 - kSpeedRange) * leaderPeriod_, (1.0 + kSpeedRange) * leaderPeriod_);
  steadyPeriod_ += kSteadyGain * (period_ - steadyPeriod_);
}

}  // namespace prep
