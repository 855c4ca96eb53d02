// The decoder of tarn itself, run over a prepared recording: every bit it takes, where it
// took it, and where it met what an operator would have been alerted to. What the tape holds
// is decided from this, never by a second decoder of our own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace prep {

struct DecodedBit {
  std::int32_t position;  // the extremum that carried the bit, as an offset in the file
  std::uint8_t value;
  // The interval before it was long where a short one was due: a bit read wrong, or the
  // start of a new stretch of tape.
  bool alert;
  // Before it the wave stood still for longer than a tape ever does between two turns.
  bool afterGap;
  // An interval that led to it lay so close to N that it was short or long by a hair.
  bool doubtful = false;
};

// Decodes the 8-bit recording `path` from the offset `begin` to its end with the settings
// that tarn has by default, and hands each bit to `sink`. The decoder's program-wide state
// is its own again afterwards.
void decodeBits(const std::string& path, std::int32_t begin, double halfCell,
                const std::function<void(const DecodedBit&)>& sink);

}  // namespace prep
