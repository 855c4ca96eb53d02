// Shifts the decoded bits into bytes: finds the sync byte, drops the header bytes behind
// it, translates, writes the output file and the decoding log.
#pragma once

#include <bit>
#include <cstdint>

#include "app/settings.h"
#include "output/assembler_state.h"

// The whole step of pushBit, for every case: the debug trace, the search for the sync byte,
// and the byte that the bit completes.
void pushBitInFull(std::int16_t bit);
// The byte just completed in shiftRegister: dropped, or translated, written and logged.
void takeByte();

// Takes the `count` bits, one or none, that `bits` holds in its lowest place (so none is 0),
// with no branch on how many: whether an extremum carries a bit is the signal's to say, and
// no processor foresees it.
inline void pushBits(unsigned count, unsigned bits) {
  const auto shifted = static_cast<std::uint8_t>(shiftRegister << count | bits);
  const bool inSync = settings.SYNC != 0;
  // The common case, inside a byte or short of the sync byte, is a shift and a count.
  if (settings.DEBUG != 0 || (inSync ? bitCount + count >= 8 : shifted == settings.SYNXRO))
      [[unlikely]] {
    if (count != 0) pushBitInFull(static_cast<std::int16_t>(bits));
    return;
  }
  shiftRegister = shifted;
  if (inSync) bitCount = static_cast<std::int16_t>(bitCount + count);
}

// Takes one bit, 0 or 1. SYNC serves as the in-sync flag, SKIP as the countdown of bytes
// still to be dropped.
inline void pushBit(std::int16_t bit) { pushBits(1, static_cast<unsigned>(bit)); }

// pushBits for a loop that runs in sync and in normal mode: the byte being assembled stays in a
// register, and the assembler learns of its bits when it is complete or put down.
class ByteInHand {
 public:
  // True when the bit completes the byte, which is then to be delivered.
  bool push(unsigned count, unsigned bits) {
    held_ = held_ << count | bits;
    return held_ >= 1u << 8;
  }
  void deliver() {
    shiftRegister = static_cast<std::uint8_t>(held_);
    bitCount = 0;
    takeByte();
    held_ = 1;
  }
  void putDown() const {
    const auto count = static_cast<std::int16_t>(std::bit_width(held_) - 1);
    const unsigned bits = held_ - (1u << count);
    shiftRegister = static_cast<std::uint8_t>(shiftRegister << (count - bitCount) | bits);
    bitCount = count;
  }

 private:
  // A leading 1, then the bits of the byte so far.
  unsigned held_ = 1u << bitCount | (shiftRegister & ((1u << bitCount) - 1));
};
