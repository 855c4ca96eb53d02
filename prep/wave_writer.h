// The prepared recording as tarn reads it: RIFF/WAVE, 8-bit unsigned mono PCM, behind the
// usual 44-byte header, written under a temporary name until it is complete.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "prep/temporary_file.h"

namespace prep {

// The samples begin behind the header.
inline constexpr std::int32_t kWaveHeaderBytes = 44;

// The 8-bit sample of a prepared value: the middle is 128, and the value is rounded, never
// dithered (dither alone makes a quiet tape unreadable); values beyond the range are held
// at its ends.
inline std::uint8_t quantise(float value) {
  const float shifted = value + 128.5f;
  if (!(shifted > 0.0f)) return shifted != shifted ? 128 : 0;  // no number: the middle
  if (shifted >= 255.0f) return 255;
  return static_cast<std::uint8_t>(shifted);
}

class WaveWriter {
 public:
  // Creates the temporary file beside `finalName`; false with the reason in error().
  bool create(const std::string& finalName, std::uint32_t rate);
  // Appends samples: each prepared value, or its negative, quantised.
  void write(std::span<const float> values, bool inverted);
  void writeBytes(std::span<const std::uint8_t> samples);
  // Completes the header and closes the file; it keeps its temporary name.
  bool close();
  // Gives the closed file its final name, replacing what was there.
  bool commit(const std::string& name) { return file_.commit(name); }

  const std::string& path() const { return file_.path(); }
  std::int64_t samples() const { return samples_; }
  const std::string& error() const { return file_.error(); }

 private:
  void flush();

  TemporaryFile file_;
  std::uint32_t rate_ = 0;
  std::int64_t samples_ = 0;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace prep
