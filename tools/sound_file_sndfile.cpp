// The build with libsndfile: every format, one or two channels.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

#include "tools/sound_file.h"

namespace tapegen {

namespace {

int subtypeOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::Unsigned8:
      return SF_FORMAT_PCM_U8;
    case Encoding::Signed16:
      return SF_FORMAT_PCM_16;
    case Encoding::Signed24:
      return SF_FORMAT_PCM_24;
    case Encoding::Float32:
      return SF_FORMAT_FLOAT;
  }
  return 0;
}

// libsndfile's integers carry a sample in their top bits: a format of fewer bits keeps
// just those, so each code goes in shifted up and comes out exactly as rounded here.
int shiftOf(Encoding encoding) {
  return encoding == Encoding::Unsigned8 ? 24 : encoding == Encoding::Signed16 ? 16 : 8;
}

SF_INFO infoOf(int format, int channels, double rate) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(std::lround(rate));
  info.channels = channels;
  info.format = format;
  return info;
}

// The containers by the extensions libsndfile gives them, and the usual other names; the
// first container of an extension is its usual one (WAV before NIST Sphere).
int containerOf(const std::string& extension) {
  static const std::pair<const char*, int> kOtherNames[] = {{"aif", SF_FORMAT_AIFF},
                                                            {"ogg", SF_FORMAT_OGG},
                                                            {"opus", SF_FORMAT_OGG},
                                                            {"mp3", SF_FORMAT_MPEG},
                                                            {"mp2", SF_FORMAT_MPEG}};
  for (const auto& [name, container] : kOtherNames)
    if (extension == name) return container;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO major{};
    major.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major) == 0 &&
        major.extension != nullptr && extension == major.extension)
      return major.format;
  }
  return 0;
}

// How a container stores the samples: a compressing one by its codec, which takes any
// samples; else as the encoding asks.
int samplesOf(int container, const std::string& extension, Encoding encoding) {
  if (container == SF_FORMAT_OGG) return extension == "opus" ? SF_FORMAT_OPUS : SF_FORMAT_VORBIS;
  if (container == SF_FORMAT_MPEG) {
    return extension == "mp2" ? SF_FORMAT_MPEG_LAYER_II : SF_FORMAT_MPEG_LAYER_III;
  }
  return subtypeOf(encoding);
}

class SndfileWriter : public FormatWriter {
 public:
  SndfileWriter(ByteSink& sink, const FileType& type, Encoding encoding, int channels, double rate)
      : sink_(sink), encoding_(encoding), channels_(static_cast<std::size_t>(channels)) {
    SF_INFO info = infoOf(type.format != 0 ? type.format : SF_FORMAT_WAV | subtypeOf(encoding),
                          channels, rate);
    file_ = sf_open_virtual(&io_, SFM_WRITE, &info, this);
    if (file_ == nullptr) failed("libsndfile cannot write this file");
    // A float file would get a chunk of its peaks stamped with the time of writing: without
    // it a recording made from the same seed is the same file, whenever it is made.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  }

  ~SndfileWriter() override {
    if (file_ != nullptr) sf_close(file_);
  }

  void write(const double* samples, std::size_t frames) override {
    const std::size_t count = frames * channels_;
    sf_count_t written;
    if (encoding_ == Encoding::Float32) {
      floats_.clear();
      for (std::size_t i = 0; i < count; ++i) floats_.push_back(floatSample(samples[i]));
      written = sf_writef_float(file_, floats_.data(), static_cast<sf_count_t>(frames));
    } else {
      codes_.clear();
      // The 8-bit code is unsigned; libsndfile takes it around the middle.
      const std::int32_t middle = encoding_ == Encoding::Unsigned8 ? 128 : 0;
      for (std::size_t i = 0; i < count; ++i)
        codes_.push_back(static_cast<int>(
            static_cast<std::uint32_t>(integerSample(samples[i], encoding_) - middle)
            << shiftOf(encoding_)));
      written = sf_writef_int(file_, codes_.data(), static_cast<sf_count_t>(frames));
    }
    if (written != static_cast<sf_count_t>(frames)) failed("libsndfile failed to write");
  }

  // Closing completes the header, and may fail.
  void finish() override {
    SNDFILE* file = file_;
    file_ = nullptr;
    if (sf_close(file) != 0) failed("libsndfile failed to complete the file");
  }

 private:
  // The sink's failure when there was one (it cannot pass through libsndfile), else its own.
  [[noreturn]] void failed(const std::string& what) {
    if (!sinkError_.empty()) throw std::runtime_error(sinkError_);
    throw std::runtime_error(what + ": " + sf_strerror(file_));
  }

  static SndfileWriter& of(void* data) { return *static_cast<SndfileWriter*>(data); }

  SF_VIRTUAL_IO io_{
      [](void* data) { return static_cast<sf_count_t>(of(data).sink_.length()); },
      [](sf_count_t offset, int whence, void* data) -> sf_count_t {
        ByteSink& sink = of(data).sink_;
        const auto base = static_cast<sf_count_t>(whence == SEEK_CUR   ? sink.position()
                                                  : whence == SEEK_END ? sink.length()
                                                                       : 0);
        if (base + offset < 0 || !sink.seek(static_cast<std::uint64_t>(base + offset))) return -1;
        return base + offset;
      },
      [](void*, sf_count_t, void*) { return sf_count_t{0}; },  // a file being written is not read
      [](const void* bytes, sf_count_t count, void* data) -> sf_count_t {
        SndfileWriter& writer = of(data);
        try {
          writer.sink_.write(bytes, static_cast<std::size_t>(count));
          return count;
        } catch (const std::runtime_error& error) {
          writer.sinkError_ = error.what();
          return 0;
        }
      },
      [](void* data) { return static_cast<sf_count_t>(of(data).sink_.position()); }};

  ByteSink& sink_;
  Encoding encoding_;
  std::size_t channels_;
  SNDFILE* file_ = nullptr;
  std::string sinkError_;
  std::vector<int> codes_;
  std::vector<float> floats_;
};

}  // namespace

bool writesEveryFormat() { return true; }

FileType fileTypeOf(const std::string& name, Encoding encoding, int channels, double rate) {
  const std::string extension = name == "-" ? "" : extensionOf(name);
  const int container = extension.empty() ? SF_FORMAT_WAV : containerOf(extension);
  if (container == 0)
    throw std::invalid_argument("'" + name + "': no sound file that libsndfile writes is named ." +
                                extension + " (.wav, .flac, .ogg, .aiff, ...)");
  int format = container | samplesOf(container, extension, encoding);
  SF_INFO info = infoOf(format, channels, rate);
  // An 8-bit code is stored signed where the container keeps it so (the usual way outside
  // WAV), else unsigned.
  if (encoding == Encoding::Unsigned8 && (format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8) {
    SF_INFO signedCodes = infoOf(container | SF_FORMAT_PCM_S8, channels, rate);
    if (sf_format_check(&signedCodes) != 0) info = signedCodes;
  }
  if (sf_format_check(&info) == 0) {
    char what[160];
    std::snprintf(what, sizeof what, "%s samples in %d channel%s at %.15g Hz",
                  std::string(nameOf(encoding)).c_str(), channels, channels == 1 ? "" : "s", rate);
    throw std::invalid_argument("'" + name + "': libsndfile cannot write a ." +
                                (extension.empty() ? std::string("wav") : extension) + " file of " +
                                what);
  }
  return {container == SF_FORMAT_WAV, info.format};
}

std::unique_ptr<FormatWriter> sndfileWriter(ByteSink& sink, const FileType& type, Encoding encoding,
                                            int channels, double rate) {
  return std::make_unique<SndfileWriter>(sink, type, encoding, channels, rate);
}

}  // namespace tapegen
