#include "decoder/sample_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/run_end.h"

SampleStream sampleStream;

namespace {
// Positions are signed 32-bit offsets: nothing beyond the last of them can be addressed.
constexpr std::int64_t kLastPosition = std::numeric_limits<std::int32_t>::max();
}  // namespace

platform::OpenResult SampleStream::open(const std::string& name) {
  close();
  platform::FileDescriptor file =
      platform::FileDescriptor::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (!file.valid() || ::fstat(file.get(), &info) != 0) return platform::OpenResult::failedCall();
  if (S_ISDIR(info.st_mode)) return platform::OpenResult::failedWith(EISDIR);
  file_ = std::move(file);
  device_ = info.st_dev;
  inode_ = info.st_ino;
  return platform::OpenResult::opened();
}

void SampleStream::open(std::span<const std::uint8_t> samples) {
  close();
  memory_ = samples;
}

void SampleStream::close() {
  file_.close();
  memory_ = {};
  failed_ = readError_ = false;
  device_ = 0;
  inode_ = 0;
  bufferStart_ = 0;
  next_ = limit_ = filled_ = 0;
}

std::int32_t SampleStream::length() const {
  std::int64_t size = std::ssize(memory_);
  struct stat info {};
  if (file_.valid() && ::fstat(file_.get(), &info) == 0 && S_ISREG(info.st_mode))
    size = info.st_size;
  return static_cast<std::int32_t>(std::min(size, kLastPosition));
}

void SampleStream::seekOutside(std::int32_t position) {
  if (position < 0) {
    failed_ = true;
    limit_ = 0;
    return;
  }
  bufferStart_ = position;
  next_ = limit_ = filled_ = 0;
}

bool SampleStream::refill() {
  if (failed_) return false;
  const std::int64_t position = bufferStart_ + static_cast<std::int64_t>(next_);
  if (position >= kLastPosition) {
    // A recording that goes on where no position reaches was not read to its end.
    std::uint8_t beyond[1];
    if (readAt(kLastPosition, beyond) == 1) readError_ = true;
    return false;
  }
  std::size_t wanted = kBufferSize;
  if (static_cast<std::int64_t>(wanted) > kLastPosition - position)
    wanted = static_cast<std::size_t>(kLastPosition - position);
  const ssize_t n = readAt(position, {buffer_, wanted});
  bufferStart_ = position;
  next_ = 0;
  // A read error ends the input as its end does: the run ends with what was decoded, and
  // says that the recording was not read to its end.
  if (n < 0) readError_ = true;
  filled_ = limit_ = n > 0 ? static_cast<std::size_t>(n) : 0;
  return filled_ > 0;
}

ssize_t SampleStream::readAt(std::int64_t offset, std::span<std::uint8_t> destination) const {
  if (!file_.valid()) {
    const auto rest = memory_.subspan(std::min(static_cast<std::size_t>(offset), memory_.size()));
    const std::size_t count = std::min(rest.size(), destination.size());
    std::copy_n(rest.begin(), count, destination.begin());
    return static_cast<ssize_t>(count);
  }
  ssize_t n;
  do {
    n = ::pread(file_.get(), destination.data(), destination.size(), offset);
  } while (n < 0 && errno == EINTR);
  return n;
}

int SampleStream::readSampleSlow() {
  if (!failed_ && refill()) return buffer_[next_++];
  failed_ = true;
  limit_ = 0;
  platform::endRun();
}

int SampleStream::skipEqualSlow(int value) {
  int sample;
  do {
    sample = readSample();
  } while (sample == value);
  return sample;
}

int SampleStream::readByte() {
  if (failed_) return -1;
  if (next_ >= limit_ && !refill()) {
    failed_ = true;
    limit_ = 0;
    return -1;
  }
  return buffer_[next_++];
}

std::size_t SampleStream::readBlock(std::uint8_t* destination, std::size_t count) {
  std::size_t copied = 0;
  while (copied < count) {
    const int byte = readByte();
    if (byte < 0) break;
    destination[copied++] = static_cast<std::uint8_t>(byte);
  }
  return copied;
}
