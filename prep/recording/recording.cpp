/*
 * Opens a recording and makes sure that any stretch of it can be read, on the original file or on
 * an unnamed copy. The constructor opens and checks the descriptor, and load() must run before
 * anything that depends on the format or the frame count. Loading may replace the descriptor
 * twice: first by a copy of the raw bytes, then by a copy of the decoded samples. Afterwards
 * read() makes a reader for each call and changes no member.
 */
#include "prep/recording/recording.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "prep/common/failure.h"
#include "prep/common/temporary_names.h"
#include "prep/recording/audio_reader.h"

namespace prep {

namespace {

using platform::FileDescriptor;

// Samples read at a time, of all channels together.
constexpr std::size_t kBlockSamples = 1 << 13;
// A stream that shows no known format in this many bytes is not copied to its end, which
// may never come.
constexpr std::size_t kProbeBytes = 16 << 20;

// A file without a name, gone when its descriptor is closed.
class Copy {
 public:
  explicit Copy(const std::string& of) {
    const char* named = std::getenv("TMPDIR");
    const bool set = named != nullptr && *named != '\0';
    const std::string folder = set ? named : "/tmp";
    subject_ = of + ": cannot keep a copy in " + folder + (set ? " (named by TMPDIR)" : "");
    std::string path = folder + "/tapeprep.XXXXXX";
    // Held across both calls below, since the file has a name only between mkostemp and unlink.
    const SignalsHeld held;
    file = FileDescriptor(::mkostemp(path.data(), O_CLOEXEC));
    if (!file.valid() || ::unlink(path.c_str()) != 0) throw Failure(subject_);
  }
  void write(const void* bytes, std::size_t count) const {
    if (!file.writeAll(bytes, count)) throw Failure(subject_);
  }

  FileDescriptor file;

 private:
  std::string subject_;
};

bool among(int value, std::initializer_list<int> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// Standard input is duplicated, so closing file_ leaves descriptor 0 open. The identity is taken
// here, before load() can put a copy in place of the file, and goes on describing the original.
Recording::Recording(const std::string& name)
    : name_(name == "-" ? "standard input" : name),
      file_(name == "-" ? FileDescriptor(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0))
                        : FileDescriptor::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)) {
  if (!file_.valid() || ::fstat(file_.get(), &identity_) != 0) throw Failure(name_);
  if (S_ISDIR(identity_.st_mode)) throw Failure(name_, EISDIR);
  if (::isatty(file_.get()) == 1) throw Failure(name_, "a recording is not read from a terminal");
}

void Recording::load(Progress& progress) {
  // A pipe fails the seek with -1; a regular file handed over partly read gives an offset above 0.
  // Either way the copy begins at the first unread byte, so later reads can count from 0.
  if (!S_ISREG(identity_.st_mode) || ::lseek(file_.get(), 0, SEEK_CUR) != 0) copyBytes(progress);
  if (char first; ::pread(file_.get(), &first, 1, 0) == 0)
    throw Failure(name_, "the file is empty");
  {
    const AudioReader reader(file_.get(), name_);
    info_ = reader.info();
    cutOff_ = reader.cutOff();
  }
  // The frame count is checked only after this, because copySound() replaces the header's count by
  // the frames actually decoded.
  if (!readsAnywhere()) copySound();
  if (frames() <= 0) throw Failure(name_, "the recording holds no samples");
}

void Recording::copyBytes(Progress& progress) {
  Copy copy(name_);
  progress.startCount("reading");
  std::vector<char> block(1 << 16);
  for (std::size_t copied = 0;;) {
    const ssize_t got = ::read(file_.get(), block.data(), block.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno != EINTR && errno != EAGAIN) throw Failure(name_);
      pollfd readable{file_.get(), POLLIN, 0};
      ::poll(&readable, 1, -1);  // the next read tells how it went
      continue;
    }
    copy.write(block.data(), static_cast<std::size_t>(got));
    const std::size_t before = std::exchange(copied, copied + static_cast<std::size_t>(got));
    progress.count(copied);
    // True for one block only, the one that crosses kProbeBytes: with full blocks of 65536 bytes
    // that is the 256th, where before is 16711680 and copied 16777216.
    if (before >= kProbeBytes || copied < kProbeBytes) continue;
    try {
      const AudioReader probe(copy.file.get(), name_);
    } catch (const NoSoundFile&) {
      throw;
    } catch (const Failure&) {
      // A format that cannot be opened before its end has come.
    }
  }
  file_ = std::move(copy.file);
}

bool Recording::readsAnywhere() const {
  if (info_.seekable == 0 || frames() <= 0 ||
      !among(info_.format & SF_FORMAT_TYPEMASK,
             {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_W64, SF_FORMAT_RF64, SF_FORMAT_AIFF,
              SF_FORMAT_AU, SF_FORMAT_CAF, SF_FORMAT_FLAC}) ||
      !among(info_.format & SF_FORMAT_SUBMASK,
             {SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24,
              SF_FORMAT_PCM_32, SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE, SF_FORMAT_ULAW, SF_FORMAT_ALAW}))
    return false;
  try {
    // Reading the last promised frame tests the header: for 1000 frames it asks for [999, 1000),
    // and a failure sends load() to copySound().
    read({frames() - 1, frames()}, [](std::span<const float>) {});
    return true;
  } catch (const Failure&) {
    return false;  // its header promises more than there is
  }
}

void Recording::copySound() {
  Copy copy(name_);
  const auto count = static_cast<std::size_t>(channels());
  std::vector<float> block(std::max(kBlockSamples, count));
  // Set to zero so that the loop counts what is really decoded.
  const sf_count_t promised = std::exchange(info_.frames, 0);
  {
    AudioReader reader(file_.get(), name_);
    while (const std::size_t got = reader.read(block)) {
      copy.write(block.data(), got * count * sizeof(float));
      info_.frames += static_cast<sf_count_t>(got);
    }
  }
  file_ = std::move(copy.file);
  // A shortfall of up to one second is tolerated: at 44100 Hz, with 441000 frames promised, 396900
  // pass and 396899 count as cut off.
  cutOff_ |= frames() + info_.samplerate < promised;
  // The copy has no header, so each later reader is told its layout through raw_. The format in
  // info_ stays that of the source, which formatName() and fullScale() go by.
  raw_.channels = info_.channels;
  raw_.samplerate = info_.samplerate;
  raw_.format = int{SF_FORMAT_RAW} | SF_FORMAT_FLOAT | SF_ENDIAN_CPU;
}

std::string Recording::formatName() const {
  const auto nameOf = [](int format) -> std::string {
    SF_FORMAT_INFO info{format, nullptr, nullptr};
    const bool known = sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0;
    return known && info.name != nullptr ? info.name : "unknown";
  };
  return nameOf(info_.format & SF_FORMAT_TYPEMASK) + ", " +
         nameOf(info_.format & SF_FORMAT_SUBMASK);
}

float Recording::fullScale() const {
  // Signed samples reach -1 but stop one step short of +1: 16 bits give 1 - 1/32768, 8 bits
  // 0.9921875.
  const auto ofBits = [](int bits) { return static_cast<float>(1.0 - std::ldexp(1.0, 1 - bits)); };
  switch (info_.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return ofBits(8);
    case SF_FORMAT_PCM_16:
      return ofBits(16);
    case SF_FORMAT_PCM_24:
      return ofBits(24);
    default:
      return 1.0f;
  }
}

void Recording::read(FrameStretch frames, const std::function<void(std::span<const float>)>& sink,
                     std::size_t step) const {
  frames.to = std::min(frames.to, this->frames());
  if (frames.length() <= 0) return;
  AudioReader reader(file_.get(), name_, raw_);
  if (frames.from > 0) reader.seek(frames.from);
  const auto count = static_cast<std::size_t>(channels());
  // Rounded down to whole steps, but at least one: two channels and a step of 10 give 409 steps,
  // or 8180 samples. The block is reused, so a sink must copy what it wants to keep.
  std::vector<float> block(std::max<std::size_t>(kBlockSamples / count / step, 1) * step * count);
  for (auto left = static_cast<std::size_t>(frames.length()) * count; left > 0;) {
    const std::span<float> part = std::span(block).first(std::min(left, block.size()));
    reader.readAll(part);
    sink(part);
    left -= part.size();
  }
}

}  // namespace prep
