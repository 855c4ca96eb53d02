// The recording after the steps that every setting of the filters shares: the chosen
// channels mixed, the DC taken out, the rate changed so that a half bit cell becomes 12
// samples. Each setting tried takes the whole of it, in blocks; the first pass makes it
// from the recording and can keep it, as the floats it is, in a temporary file beside the
// output, from which each later pass reads it again instead of reading and resampling the
// recording once more. Either way a setting sees the same signal to the bit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "prep/audio_reader.h"
#include "prep/channel_choice.h"
#include "prep/temporary_file.h"

namespace prep {

// Takes a signal block by block.
using BlockSink = std::function<void(std::span<const float>)>;
// Is told how many frames of the recording a pass has done since it was told last.
using FramesDone = std::function<void(double)>;

struct Resampling {
  ChannelChoice choice;
  double mean = 0.0;   // DC taken out of the mix before anything else
  double ratio = 1.0;  // resampled samples per frame of the recording
};

class ResampledRecording {
 public:
  ResampledRecording(AudioReader& reader, const Resampling& resampling);

  // The next pass made from the recording is kept in a temporary file beside `finalName`,
  // for the passes after it. A copy that cannot be written costs only time: the passes
  // then make the signal from the recording again.
  void keepBeside(const std::string& finalName);

  // One pass over the whole signal: `sink` takes it in blocks, `progress` the frames of
  // the recording done. A failure to read the recording is left in the reader's error();
  // one to read the copy back is in error(), and the pass returns false.
  bool pass(const BlockSink& sink, const FramesDone& progress);

  const std::string& error() const { return error_; }

 private:
  void fromRecording(const BlockSink& sink, const FramesDone& progress);
  bool fromCopy(const BlockSink& sink, const FramesDone& progress);

  AudioReader& reader_;
  Resampling resampling_;
  std::string copyBeside_;               // where the next pass from the recording is kept
  std::unique_ptr<TemporaryFile> copy_;  // the signal of a whole pass, once there is one
  std::int64_t copied_ = 0;              // its samples
  std::string error_;
};

}  // namespace prep
