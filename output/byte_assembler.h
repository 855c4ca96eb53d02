// Shifts the decoded bits into bytes: finds the sync byte, drops the header bytes behind
// it, translates, writes the output file and the decoding log.
#pragma once

#include <cstdint>

#include "app/settings.h"
#include "output/assembler_state.h"

// The whole step of pushBit, for every case: the debug trace, the search for the sync byte,
// and the byte that the bit completes, dropped, or translated, written and logged.
void pushBitInFull(std::int16_t bit);

// Takes the `count` bits, one or none, that `bits` holds in its lowest place (so none is 0),
// with no branch on how many: whether an extremum carries a bit is the signal's to say, and
// no processor foresees it.
inline void pushBits(unsigned count, unsigned bits) {
  // The common case, in sync and inside a byte, is a shift and a count.
  if (settings.DEBUG != 0 || settings.SYNC == 0 ||
      static_cast<std::uint16_t>(bitCount) + count >= 8) [[unlikely]] {
    if (count != 0) pushBitInFull(static_cast<std::int16_t>(bits));
    return;
  }
  shiftRegister = static_cast<std::uint8_t>(shiftRegister << count | bits);
  bitCount = static_cast<std::int16_t>(bitCount + count);
}

// Takes one bit, 0 or 1. SYNC serves as the in-sync flag, SKIP as the countdown of bytes
// still to be dropped.
inline void pushBit(std::int16_t bit) { pushBits(1, static_cast<unsigned>(bit)); }
