// Samples as the file a sound card would have recorded: RIFF/WAVE, PCM, 8-bit, mono.
#pragma once

#include <cstdint>
#include <vector>

namespace tapegen {

// The 44 bytes of header (RIFF form, "fmt " chunk, "data" chunk header), then the samples.
std::vector<std::uint8_t> waveFile(const std::vector<std::uint8_t>& samples,
                                   std::uint32_t sampleRate);

// The header alone, for a file of `sampleCount` samples that follow it (then a pad byte
// when their count is odd).
std::vector<std::uint8_t> waveHeader(std::uint32_t sampleCount, std::uint32_t sampleRate);

// The most samples a file can hold: its sizes are 32-bit.
inline constexpr std::uint32_t kMostWaveSamples = 0xFFFFFFFFu - 36 - 1;

}  // namespace tapegen
