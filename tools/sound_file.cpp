/*
 * Turns samples into the bytes of a sound file, through one of two writers picked once at
 * construction. 8-bit mono WAV gets its header at once, with the final length in it, then its
 * codes block by block; everything else goes to libsndfile's writer. A caller constructs the
 * writer, writes whole frames, then calls finish once.
 */
#include "tools/sound_file.h"

#include <cctype>
#include <cmath>
#include <string>

#include "tools/wave_file.h"

namespace tapegen {

namespace {

// 8-bit mono: the header first, since the length is known, then the samples.
class EightBitMono : public FormatWriter {
 public:
  EightBitMono(ByteSink& sink, double rate, std::size_t frames) : sink_(sink), frames_(frames) {
    // Checked before the cast to 32 bits and before the sink gets a byte, so a length too great
    // writes nothing.
    if (frames > kMostWaveSamples)
      throw std::runtime_error("a WAV file holds at most " + std::to_string(kMostWaveSamples) +
                               " samples");
    const std::vector<std::uint8_t> header = waveHeader(
        static_cast<std::uint32_t>(frames), static_cast<std::uint32_t>(std::lround(rate)));
    sink_.write(header.data(), header.size());
  }

  void write(const double* samples, std::size_t frames) override {
    codes_.clear();
    for (std::size_t i = 0; i < frames; ++i)
      codes_.push_back(static_cast<std::uint8_t>(integerSample(samples[i], Encoding::Unsigned8)));
    sink_.write(codes_.data(), codes_.size());
  }

  void finish() override {
    // A RIFF chunk is padded to an even length: 3 frames get a fourth byte, at the middle level.
    // The parity comes from the length given at construction, so the frames written must add up to
    // it.
    const std::uint8_t pad = 0x80;
    if (frames_ & 1) sink_.write(&pad, 1);
  }

 private:
  ByteSink& sink_;
  std::size_t frames_;
  std::vector<std::uint8_t> codes_;
};

}  // namespace

// "a/b.WAV" gives "wav"; "a.b/c" gives nothing, since its last dot lies before the slash.
std::string extensionOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t dot = name.rfind('.');
  // A dot that begins the last part names a hidden file, not its kind.
  if (dot == std::string::npos || dot + 1 == name.size() ||
      (slash != std::string::npos && dot <= slash + 1) || dot == 0)
    return "";
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

SoundFileWriter::SoundFileWriter(ByteSink& sink, const FileType& type, Encoding encoding,
                                 int channels, double rate, std::size_t frames)
    : channels_(static_cast<std::size_t>(channels)),
      writer_(seeks(type, encoding, channels)
                  ? sndfileWriter(sink, type, encoding, channels, rate)
                  : std::make_unique<EightBitMono>(sink, rate, frames)) {}

// The constructor picks the writer by this same test, so false also means the own writer, which
// only appends.
bool SoundFileWriter::seeks(const FileType& type, Encoding encoding, int channels) {
  return !type.wave || encoding != Encoding::Unsigned8 || channels != 1;
}

void SoundFileWriter::write(const std::vector<double>& samples) {
  writer_->write(samples.data(), samples.size() / channels_);
}

void SoundFileWriter::finish() { writer_->finish(); }

std::vector<std::uint8_t> soundFile(const Sound& sound, Encoding encoding, const FileType& type) {
  MemorySink memory;
  SoundFileWriter writer(memory, type, encoding, sound.channels, sound.rate, sound.frames());
  writer.write(sound.samples);
  writer.finish();
  return std::move(memory.bytes());
}

}  // namespace tapegen
