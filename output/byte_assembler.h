// Shifts the decoded bits into bytes: finds the sync byte, drops the header bytes behind
// it, translates, writes the output file and the decoding log.
#pragma once

#include <cstdint>

// The last eight bits, the newest in the lowest bit; after a byte, the translated byte.
extern std::uint8_t shiftRegister;
// Bits since the last byte boundary, 0 to 7.
extern std::int16_t bitCount;
// Bytes written to the output file; the line feeds added in text mode are not counted.
extern std::int32_t byteCount;

// Takes one bit, 0 or 1. SYNC serves as the in-sync flag, SKIP as the countdown of bytes
// still to be dropped.
void pushBit(std::int16_t bit);
