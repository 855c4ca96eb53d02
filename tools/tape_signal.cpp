#include "tools/tape_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tapegen {

namespace {

// A small generator that gives the same numbers on every machine and library, so that a
// seed names one recording for good.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // Evenly spread over [-1, 1).
  double symmetric() { return static_cast<double>(next() >> 11) * 0x1.0p-52 - 1.0; }

  // Normally distributed, mean 0, standard deviation 1.
  double gaussian() {
    if (spare_) {
      spare_ = false;
      return spareValue_;
    }
    double u, v, s;
    do {
      u = symmetric();
      v = symmetric();
      s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double scale = std::sqrt(-2.0 * std::log(s) / s);
    spareValue_ = v * scale;
    spare_ = true;
    return u * scale;
  }

 private:
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
  bool spare_ = false;
  double spareValue_ = 0.0;
};

// A turning point of the wave: a maximum (level +1) or a minimum (level -1).
struct Turn {
  double time;
  double level;
  bool carriesBit;
};

constexpr double kMiddle = 128.0;

// The turning points of the wave, one half-cell apart (before jitter): the bit of every
// cell at its middle, one more turn at the boundary of two cells of equal bits, and a
// turn of the other kind before the first bit and after the last.
std::vector<Turn> turningPoints(const std::vector<std::uint8_t>& bits, const Tape& tape) {
  // Beyond half a half-cell of jitter two turns could swap places.
  const double jitter = std::clamp(tape.jitter, 0.0, 0.45 * tape.halfCell);
  Random timing(tape.seed);
  std::vector<Turn> turns;
  // The two outer turns only shape the wave's ends and keep their places.
  auto add = [&](int halfCells, double level, bool carriesBit, bool outer = false) {
    const double offset = outer ? 0.0 : jitter * timing.symmetric();
    turns.push_back({halfCells * tape.halfCell + offset, level, carriesBit});
  };
  auto levelOf = [](std::uint8_t bit) { return bit != 0 ? 1.0 : -1.0; };

  add(0, -levelOf(bits.front()), false, true);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const int at = 1 + 2 * static_cast<int>(i);
    if (i > 0 && bits[i] == bits[i - 1]) add(at - 1, -levelOf(bits[i]), false);
    add(at, levelOf(bits[i]), true);
  }
  const int last = 2 * static_cast<int>(bits.size()) - 1;
  add(last + 1, -levelOf(bits.back()), false);
  add(last + 2, levelOf(bits.back()), false, true);
  return turns;
}

}  // namespace

Signal renderSignal(const std::vector<std::uint8_t>& bits, const Tape& tape) {
  Signal signal;
  if (bits.empty() || !(tape.halfCell > 0.0)) return signal;
  const std::vector<Turn> turns = turningPoints(bits, tape);

  // Sample n is taken at time n + halfCell / 2: the recording begins halfway between the
  // turn ahead of the first bit and the first bit, and ends at the last turn.
  const double start = tape.halfCell / 2.0;
  const auto count = static_cast<std::size_t>(std::floor(turns.back().time - start));
  signal.samples.reserve(count);
  Random hiss(tape.seed ^ 0x5DEECE66Du);
  std::size_t k = 0;
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) + start;
    while (k + 2 < turns.size() && turns[k + 1].time <= t) ++k;
    const Turn& from = turns[k];
    const Turn& to = turns[k + 1];
    const double phase = std::numbers::pi * (t - from.time) / (to.time - from.time);
    double value = kMiddle + tape.amplitude * from.level * std::cos(phase);
    if (tape.noise > 0.0) value += tape.noise * hiss.gaussian();
    if (tape.drift != 0.0 && tape.driftPeriod > 0.0)
      value += tape.drift * std::sin(2.0 * std::numbers::pi * t / tape.driftPeriod);
    if (tape.clip > 0.0) value = std::clamp(value, kMiddle - tape.clip, kMiddle + tape.clip);
    signal.samples.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)));
  }

  for (const Turn& turn : turns)
    if (turn.carriesBit)
      signal.bitSamples.push_back(static_cast<std::int32_t>(std::lround(turn.time - start)));
  return signal;
}

}  // namespace tapegen
