/*
 * Builds the header of a wave file, whose sample count must be known beforehand, and turns
 * prepared values into the bytes that follow it.
 */
#include "prep/wave/wave_format.h"

#include <algorithm>
#include <cmath>

#include "prep/recording/stage.h"

namespace prep {

std::string waveHeader(double rate, std::int64_t samples) {
  std::string header;
  const auto put = [&](std::int64_t value, int bytes) {
    // Lowest byte first, as RIFF wants it: 16 in four bytes is 10 00 00 00 in hex.
    for (int i = 0; i < bytes; ++i) header += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  const std::int64_t perSecond = std::clamp(std::llround(rate), 1LL, 0x7FFFFFFFLL);
  header += "RIFF";
  // This size leaves out the first 8 bytes: 100 samples give 136.
  put(kWaveHeaderBytes - 8 + samples, 4);
  header += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(perSecond, 4);
  put(perSecond, 4);  // bytes per second
  put(1, 2);          // bytes per frame
  put(8, 2);          // bits per sample
  header += "data";
  put(samples, 4);
  return header;
}

void quantise(std::span<const float> values, float sign, std::vector<std::uint8_t>& out) {
  std::uint8_t* to = appendTo(out, values.size());
  for (const float value : values) {
    // The cast below drops the fraction, so the half makes it round: -0.6 gives 127.9, then 127.
    const float shifted = sign * value + (kMiddle + 0.5f);
    // NaN fails this comparison and becomes 0, so the cast never meets it.
    const float low = shifted > 0.0f ? shifted : 0.0f;
    *to++ = static_cast<std::uint8_t>(static_cast<int>(low < 255.0f ? low : 255.0f));
  }
}

}  // namespace prep
