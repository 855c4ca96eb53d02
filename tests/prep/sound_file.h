// Recordings for the tests of tapeprep, written with libsndfile in the formats sound cards
// write, from a tape signal of the generator or from samples made in the test.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/tape_signal.h"

namespace preptest {

// Writes interleaved frames (full scale ±1) as a WAV file; false when libsndfile fails.
inline bool writeSound(const std::string& path, const std::vector<float>& frames, int channels,
                       int rate, int subtype = SF_FORMAT_PCM_16) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | subtype;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const auto count = static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(channels));
  const bool written = sf_writef_float(file, frames.data(), count) == count;
  return sf_close(file) == 0 && written;
}

// The generator's 8-bit wave as floats about the middle, its peaks at ±`peak`.
inline std::vector<float> tapeWave(const tapegen::Signal& signal, double amplitude, float peak) {
  std::vector<float> wave(signal.samples.size());
  for (std::size_t i = 0; i < wave.size(); ++i)
    wave[i] = static_cast<float>((signal.samples[i] - 128.0) / amplitude) * peak;
  return wave;
}

}  // namespace preptest
