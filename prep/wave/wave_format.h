// A prepared recording as tarn reads it: RIFF/WAVE, 8-bit unsigned mono PCM, behind the usual
// 44-byte header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace prep {

// The samples begin behind the header.
inline constexpr std::int32_t kWaveHeaderBytes = 44;
// The sample of silence.
inline constexpr std::uint8_t kMiddle = 128;

std::string waveHeader(double rate, std::int64_t samples);

// Appends the 8-bit sample of each value (in steps from the middle) times `sign`. It is
// rounded, never dithered (dither alone makes a quiet tape unreadable); values beyond the
// range are held at its ends.
void quantise(std::span<const float> values, float sign, std::vector<std::uint8_t>& out);

}  // namespace prep
