// A recording in any format the sound-file library reads, delivered as blocks of
// interleaved floats (full scale is ±1), so that no length of recording is ever held whole.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <span>
#include <string>

namespace prep {

class AudioReader {
 public:
  AudioReader() = default;
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;
  ~AudioReader();

  // Opens the recording; false with the reason in error() when it is no sound file.
  bool open(const std::string& name);

  int channels() const { return info_.channels; }
  double rate() const { return info_.samplerate; }
  std::int64_t frames() const { return info_.frames; }
  // The container and sample format, for a person: "WAV, 16-bit PCM".
  std::string formatName() const;
  // The largest value a sample of this format can hold: a sample at it, or at its
  // negative, was probably cut by the converter.
  float fullScale() const { return fullScale_; }

  // Reads up to frames.size() / channels() frames into `frames`; returns the frames read,
  // 0 at the end. A read error sets error() and ends the recording there. A float sample
  // that is no number is read as 0, one beyond 64 times full scale as 64 times full scale.
  std::size_t read(std::span<float> frames);
  // Back to the first frame, for the next pass.
  bool rewind();
  // Moves to a frame, for a look at one stretch.
  bool seek(std::int64_t frame);

  const std::string& error() const { return error_; }

 private:
  SNDFILE* file_ = nullptr;
  SF_INFO info_{};
  float fullScale_ = 1.0f;
  std::string error_;
};

}  // namespace prep
