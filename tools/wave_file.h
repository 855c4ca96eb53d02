// Samples as the file a sound card would have recorded: RIFF/WAVE, PCM, 8-bit, mono.
#pragma once

#include <cstdint>
#include <vector>

namespace tapegen {

// The 44 bytes of header (RIFF form, "fmt " chunk, "data" chunk header), then the samples.
std::vector<std::uint8_t> waveFile(const std::vector<std::uint8_t>& samples,
                                   std::uint32_t sampleRate);

}  // namespace tapegen
