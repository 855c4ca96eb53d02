// One handle of the sound-file library on a recording, delivering blocks of interleaved floats
// (full scale is ±1). It keeps its own place in the file, so that any number of readers, on
// any threads, share one descriptor.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "prep/common/failure.h"

namespace prep {

// The library does not know the file's format.
class NoSoundFile : public Failure {
  using Failure::Failure;
};

class AudioReader {
 public:
  // `name` is for messages. A file of bare samples is described by `raw`.
  AudioReader(int fd, std::string name, const SF_INFO& raw = {});
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  const SF_INFO& info() const { return info_; }

  // The file is shorter than its header says, or its stream has no end mark.
  bool cutOff() const;

  // Reads as many whole frames as fit and there are; returns how many. A float sample that
  // is no number is read as 0, one beyond 64 times full scale as 64 times full scale.
  std::size_t read(std::span<float> frames);
  // Reads whole frames that the recording is known to have.
  void readAll(std::span<float> frames);
  void seek(std::int64_t frame);

 private:
  struct Close {
    void operator()(SNDFILE* file) const { sf_close(file); }
  };
  [[noreturn]] void fail() const;

  int fd_;
  std::string name_;
  sf_count_t offset_ = 0, length_ = 0;
  int readError_ = 0;
  SF_INFO info_;
  std::unique_ptr<SNDFILE, Close> file_;
};

}  // namespace prep
