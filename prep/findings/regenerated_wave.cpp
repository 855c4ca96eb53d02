/*
 * Turns a reading's bits back into 8-bit samples by stepping through a cosine table. The
 * constructor fixes the range of bit numbers, timeOf and valueOf say when each bit peaks and which
 * way, and write joins neighbouring peaks. It keeps nothing between calls, so blocks can be asked
 * for in any order.
 */
#include "prep/findings/regenerated_wave.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "prep/wave/level.h"
#include "prep/wave/wave_format.h"

namespace prep {

namespace {

// One cycle of the wave from a maximum, in steps from the middle.
constexpr std::size_t kCycle = 1024;
// The half step makes the table symmetric: entries i and 1023 - i are equal.
const std::array<std::int8_t, kCycle> kCosine = [] {
  std::array<std::int8_t, kCycle> cosine{};
  for (std::size_t i = 0; i < kCycle; ++i)
    cosine[i] = static_cast<std::int8_t>(std::lround(
        kPeakLevel * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) / kCycle)));
  return cosine;
}();

}  // namespace

RegeneratedWave::RegeneratedWave(const Reading& file, std::uint8_t sync)
    : file_(file),
      sync_(sync),
      first_(-8 - file.leaderBits),
      last_(8L * file.size() - 1),
      leaderPeriod_(static_cast<double>(file.syncEnd - file.leaderStart) /
                    static_cast<double>(-1 - first_)) {}

// Bit -1 lies at syncEnd and first_ at leaderStart. In a byte the bits are spread evenly: bit 7
// lands on positionOf(1), bit 0 an eighth of the way there.
double RegeneratedWave::timeOf(long bit) const {
  if (bit < 0) return file_.syncEnd + static_cast<double>(bit + 1) * leaderPeriod_;
  if (bit > last_) return file_.end + static_cast<double>(bit - last_) * leaderPeriod_;
  const auto byte = static_cast<std::int32_t>(bit / 8);
  const double from = file_.positionOf(byte), to = file_.positionOf(byte + 1);
  return from + (to - from) * static_cast<double>(bit % 8 + 1) / 8.0;
}

bool RegeneratedWave::valueOf(long bit) const {
  bit = std::min(bit, last_);
  // Leader bits, those below -8, read as 0. The sync byte comes highest bit first.
  if (bit < 0) return bit >= -8 && (sync_ >> (-1 - bit) & 1) != 0;
  return (file_.bytes[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8) & 1) != 0;
}

Stretch RegeneratedWave::stretch() const {
  return {std::llround(timeOf(first_) - 0.25 * leaderPeriod_) + 1,
          std::llround(timeOf(last_) + 0.75 * leaderPeriod_)};
}

void RegeneratedWave::write(std::int64_t from, std::span<std::uint8_t> samples) const {
  const std::int64_t to = from + std::ssize(samples);
  // The last bit at or before the first sample.
  long bit = first_ - 1;
  // Halving steps find that bit, which needs timeOf to rise with the bit number.
  for (long step = 1L << 30; step > 0; step /= 2)
    if (bit + step <= last_ && timeOf(bit + step) <= static_cast<double>(from)) bit += step;
  for (std::int64_t at = from; at < to; ++bit) {
    // A whole cycle to an equal bit, half a cycle to a different one.
    const double begin = timeOf(bit), end = timeOf(bit + 1);
    const double pace = (valueOf(bit) == valueOf(bit + 1) ? kCycle : kCycle / 2) / (end - begin);
    // Phase 0 is the maximum, kCycle / 2 the minimum. With 8 samples between equal bits the pace
    // is 128 steps a sample, between different ones 64. Each bit sets the phase anew, so rounding
    // errors do not add up along the file.
    double phase = (valueOf(bit) ? 0 : kCycle / 2) + (static_cast<double>(at) - begin) * pace;
    for (; at < to && static_cast<double>(at) < end; ++at, phase += pace)
      samples[static_cast<std::size_t>(at - from)] =
          static_cast<std::uint8_t>(kMiddle + kCosine[static_cast<unsigned>(phase) % kCycle]);
  }
}

}  // namespace prep
