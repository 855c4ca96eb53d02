// A clean wave for the bits the demodulator decided: half-cosines from turn to turn, a minimum
// for a 0 and a maximum for a 1. It keeps the tape's own bit clock, so every bit lies where it
// lies in the recording.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "prep/demodulator/reading.h"

namespace prep {

class RegeneratedWave {
 public:
  // `file` is the demodulator's, and outlives the wave.
  RegeneratedWave(const Reading& file, std::uint8_t sync);

  // From the middle level before the leader's first bit to the middle level behind the last.
  Stretch stretch() const;
  // Writes the samples from position `from` on, which lie within the stretch.
  void write(std::int64_t from, std::span<std::uint8_t> samples) const;

 private:
  // Bits count from the first behind the sync byte; the leader's and the sync byte's are
  // negative. The wave ends as if its last bit came once more.
  double timeOf(long bit) const;
  bool valueOf(long bit) const;

  const Reading& file_;
  std::uint8_t sync_;
  long first_, last_;
  double leaderPeriod_;
};

}  // namespace prep
