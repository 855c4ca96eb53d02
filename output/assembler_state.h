// The byte assembler's registers, which the run sequence, the bit recovery and the jump
// command use as well. State only: the assembler is in output/byte_assembler.h.
#pragma once

#include <cstdint>

// The last eight bits, the newest in the lowest bit; after a byte, the translated byte.
extern std::uint8_t shiftRegister;
// Bits since the last byte boundary, 0 to 7.
extern std::int16_t bitCount;
// Bytes written to the output file; the line feeds added in text mode are not counted.
extern std::int32_t byteCount;
