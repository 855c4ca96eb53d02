// How a sample of the sound becomes a sample of the file: the sound is kept in sample
// steps of the 8-bit format around the middle (full scale at 128 steps either way), and
// each format rounds it to its own steps and cuts it at its full scale, as a sound card's
// converter does. No dither: a card's converter adds none.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tapegen {

enum class Encoding {
  Unsigned8,  // 8-bit unsigned, the middle at 128
  Signed16,
  Signed24,
  Float32,  // full scale at -1 and +1
};

// The name of an encoding as the tool takes it: u8, s16, s24, f32.
std::string_view nameOf(Encoding encoding);
std::optional<Encoding> encodingNamed(std::string_view name);

// An integer format's code for a sample of `steps`: 0 to 255 for 8 bits, from -32768 to
// 32767 for 16, from -8388608 to 8388607 for 24.
std::int32_t integerSample(double steps, Encoding encoding);

// A float format's sample of `steps`, from -1 to +1.
float floatSample(double steps);

}  // namespace tapegen
