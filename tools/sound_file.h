// The sound as the WAV file a sound card's software would have written, frames going in
// block after block. 8-bit mono is written by the generator's own writer
// (tools/wave_file.h), in every build; every other format and two channels are written
// by libsndfile, in a build that has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/byte_sink.h"
#include "tools/recording.h"
#include "tools/sample_format.h"

namespace tapegen {

// This build writes more than 8-bit mono WAV.
bool writesEveryFormat();

// The kind of sound file a name asks for by its extension.
struct FileType {
  bool wave = true;  // a WAV file, which the own writer makes when it is 8-bit mono
  int format = 0;    // the whole format for libsndfile, container and samples; 0 without it
};

// The extension of the last part of `name`, in lower case, without its dot; empty for none.
std::string extensionOf(const std::string& name);

// The file that `name` asks for, holding `encoding` in `channels` channels at `rate`: a WAV
// file for a name without an extension and for standard output ("-"), else the format
// libsndfile knows by the extension. Throws `std::invalid_argument`, its text the reason,
// for a file this build cannot write.
FileType fileTypeOf(const std::string& name, Encoding encoding, int channels, double rate);

// The writer of one kind of file.
class FormatWriter {
 public:
  virtual ~FormatWriter() = default;
  // `frames` frames of samples in sample steps, a sample of every channel in each.
  virtual void write(const double* samples, std::size_t frames) = 0;
  virtual void finish() = 0;
};

// A writer by libsndfile, for any format and channels; the build without libsndfile
// throws `std::runtime_error`.
std::unique_ptr<FormatWriter> sndfileWriter(ByteSink& sink, const FileType& type, Encoding encoding,
                                            int channels, double rate);

class SoundFileWriter {
 public:
  // Begins a file of `frames` frames. Throws `std::runtime_error`, as do the others, for a
  // format this build cannot write or a file that cannot be written.
  SoundFileWriter(ByteSink& sink, const FileType& type, Encoding encoding, int channels,
                  double rate, std::size_t frames);

  // The writer seeks back to complete the file's header, so the sink must allow it; the
  // own writer knows the length beforehand and writes straight through.
  static bool seeks(const FileType& type, Encoding encoding, int channels);

  // Whole frames, one after another.
  void write(const std::vector<double>& samples);
  // Completes the file.
  void finish();

 private:
  std::size_t channels_;
  std::unique_ptr<FormatWriter> writer_;
};

// The bytes of the whole file, a WAV file unless `type` says otherwise.
std::vector<std::uint8_t> soundFile(const Sound& sound, Encoding encoding,
                                    const FileType& type = {});

}  // namespace tapegen
