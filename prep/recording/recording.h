// The recording, of which any stretch can be read at any time and by several threads at once.
// What cannot be read like that where it lies is copied once to a file without a name in
// $TMPDIR: the bytes of a pipe, and the decoded sound of a format that cannot be entered
// exactly in the middle (OGG, MP3) or whose end is cut off.
#pragma once

#include <sndfile.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/file_descriptor.h"
#include "prep/common/progress.h"
#include "prep/recording/positions.h"

namespace prep {

class Recording {
 public:
  // "-" is standard input. Only opens the file: load() reads it, and shows its progress
  // where it copies a pipe.
  explicit Recording(const std::string& name);
  void load(Progress& progress);
  void load() {
    Progress none;
    load(none);
  }

  // For messages.
  const std::string& name() const { return name_; }
  // Which file it is, so that no output overwrites it.
  const struct stat& identity() const { return identity_; }

  int channels() const { return info_.channels; }
  double rate() const { return info_.samplerate; }
  std::int64_t frames() const { return info_.frames; }
  // The file lacks its end.
  bool cutOff() const { return cutOff_; }
  // The container and sample format, for a person: "WAV (Microsoft), Signed 16 bit PCM".
  std::string formatName() const;
  // The largest value a sample of this format can hold: a sample at it, or at its
  // negative, was probably cut by the converter.
  float fullScale() const;

  // Hands those of the frames that the recording has to `sink`, interleaved, in blocks of a
  // whole multiple of `step` frames (but for the last).
  void read(FrameStretch frames, const std::function<void(std::span<const float>)>& sink,
            std::size_t step = 1) const;

 private:
  void copyBytes(Progress& progress);
  bool readsAnywhere() const;
  void copySound();

  std::string name_;
  platform::FileDescriptor file_;
  struct stat identity_ {};
  SF_INFO info_{};
  bool cutOff_ = false;
  SF_INFO raw_{};  // describes the copy of the sound, once there is one
};

}  // namespace prep
