/*
 * Opens a recording through the sound-file library with callbacks of its own, so that the library
 * reads by way of this object's offset and not the descriptor's position. The callbacks note a
 * system error in readError_, and the calls that read or seek turn it, or the library's own error,
 * into an exception. Samples come out as interleaved floats, with those of float recordings made
 * finite on the way.
 */
#include "prep/recording/audio_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace prep {

namespace {

// 36 dB above full scale.
constexpr float kFarBeyond = 64.0f;

AudioReader& self(void* reader) { return *static_cast<AudioReader*>(reader); }

}  // namespace

AudioReader::AudioReader(int fd, std::string name, const SF_INFO& raw)
    : fd_(fd), name_(std::move(name)), info_(raw) {
  struct stat file {};
  if (::fstat(fd, &file) != 0) throw Failure(name_);
  // Taken once: this length bounds the reads, so bytes added to the file later are not seen.
  length_ = file.st_size;

  // These lambdas capture nothing, as the library wants plain function pointers; it hands back the
  // `this` given at the open. The object must therefore stay at its address while the file is
  // open.
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* reader) { return self(reader).length_; };
  io.tell = [](void* reader) { return self(reader).offset_; };
  io.seek = [](sf_count_t offset, int whence, void* reader) -> sf_count_t {
    AudioReader& r = self(reader);
    const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r.offset_ : r.length_;
    // A sum that overflows or falls before the start is refused and leaves the offset as it was. A
    // place past the end is accepted, and reads there give 0 bytes.
    if (__builtin_add_overflow(from, offset, &offset) || offset < 0) return -1;
    return r.offset_ = offset;
  };
  io.read = [](void* to, sf_count_t count, void* reader) {
    AudioReader& r = self(reader);
    sf_count_t done = 0;
    while (done < count && r.offset_ < r.length_) {
      // pread leaves the descriptor's own position alone. It may return less than asked, hence the
      // loop; an interrupted call is simply repeated.
      const ssize_t got = ::pread(r.fd_, static_cast<char*>(to) + done,
                                  static_cast<std::size_t>(count - done), r.offset_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) r.readError_ = errno;
      if (got <= 0) break;
      done += got;
      r.offset_ += got;
    }
    return done;
  };

  // The library keeps the error of an open in one place for the whole process.
  static std::mutex opening;
  // Held until the constructor ends, so that the error texts fetched below still belong to this
  // open.
  const std::lock_guard lock(opening);
  file_.reset(sf_open_virtual(&io, SFM_READ, &info_, this));
  if (file_) return;
  // A failed read can make a good file look like an unknown format, so the system's error is
  // reported first.
  if (readError_ != 0) fail();
  const std::string reason =
      std::string("not a recording that can be read (") + sf_strerror(nullptr) + ")";
  if (sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT) throw NoSoundFile(name_, reason);
  throw Failure(name_, reason);
}

bool AudioReader::cutOff() const {
  // The library makes do with what is there, and says so only in its log.
  std::string log(4096, '\0');
  sf_command(file_.get(), SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  // The note must stand on the chunk's own line. The search for the line's end starts one further
  // on because the first pattern itself begins with a newline.
  for (const char* chunk : {"\ndata : ", " SSND : "})
    if (const std::size_t at = log.find(chunk);
        at != std::string::npos && log.find("(should be", at) < log.find('\n', at + 1))
      return true;
  return info_.frames == SF_COUNT_MAX;
}

void AudioReader::fail() const {
  const std::string subject = name_ + ": read error";
  if (readError_ != 0) throw Failure(subject, readError_);
  throw Failure(subject, sf_error(file_.get()) != SF_ERR_NO_ERROR
                             ? sf_strerror(file_.get())
                             : "the recording ends before its header says");
}

std::size_t AudioReader::read(std::span<float> frames) {
  const auto channels = static_cast<std::size_t>(info_.channels);
  const auto wanted = static_cast<sf_count_t>(frames.size() / channels);
  const sf_count_t got = sf_readf_float(file_.get(), frames.data(), wanted);
  // A short count without an error is just the end of the recording. readError_ is never cleared,
  // so after a system error each later short read fails too.
  if (got < 0 || (got < wanted && (readError_ != 0 || sf_error(file_.get()) != SF_ERR_NO_ERROR)))
    fail();
  // A float recording can hold values that are no numbers (silence there) and values far
  // beyond any sound card's reach (held there, so that a few cannot outweigh the tape).
  const int encoding = info_.format & SF_FORMAT_SUBMASK;
  // NaN needs its own test because std::clamp would pass it through; infinities are clamped to the
  // limit.
  if (encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE)
    for (float& x : frames.first(static_cast<std::size_t>(got) * channels))
      x = std::isnan(x) ? 0.0f : std::clamp(x, -kFarBeyond, kFarBeyond);
  return static_cast<std::size_t>(got);
}

// The span must hold whole frames: 5 floats of a stereo recording would read as 4 and fail.
void AudioReader::readAll(std::span<float> frames) {
  if (read(frames) * static_cast<std::size_t>(info_.channels) != frames.size()) fail();
}

void AudioReader::seek(std::int64_t frame) {
  if (sf_seek(file_.get(), frame, SEEK_SET) != frame) fail();
}

}  // namespace prep
