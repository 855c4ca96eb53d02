/*
 * Serves a recording, from a file or from memory, as samples at signed 32-bit positions through
 * one buffer. buffer_[0] lies at position bufferStart_, next_ is the next sample to read and
 * filled_ ends the data; limit_ equals filled_ until a failure sets it to 0, which sends readByte
 * on to refill, and that refuses.
 */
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
// peek reads on when the buffer holds fewer samples than this.
constexpr std::size_t kFewSamples = 1024;
}  // namespace

platform::OpenResult SampleStream::open(const std::string& name) {
  close();
  platform::FileDescriptor file =
      platform::FileDescriptor::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (!file.valid() || ::fstat(file.get(), &info) != 0) return platform::OpenResult::failedCall();
  // Opening a directory for reading succeeds, so it is turned away here; the stream stays closed.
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
  // Without a new epoch, marks made of the previous recording could pass for this one's at the
  // same position.
  ++epoch_;
  device_ = 0;
  inode_ = 0;
  bufferStart_ = 0;
  next_ = limit_ = filled_ = 0;
}

std::int32_t SampleStream::length() const {
  std::int64_t size = std::ssize(memory_);
  struct stat info {};
  // For a pipe the length stays 0, since an open file leaves memory_ empty.
  if (file_.valid() && ::fstat(file_.get(), &info) == 0 && S_ISREG(info.st_mode))
    size = info.st_size;
  return static_cast<std::int32_t>(std::min(size, kLastPosition));
}

void SampleStream::seekOutside(std::int32_t position) {
  if (position < 0) return fail();
  bufferStart_ = position;
  next_ = limit_ = filled_ = 0;
}

void SampleStream::fail() {
  failed_ = true;
  limit_ = 0;
  // StreamMarks must mark again, and peek then gives it nothing, so no mark outlives the failure.
  ++epoch_;
}

bool SampleStream::refill() {
  if (failed_) return false;
  const std::size_t kept = filled_ - next_;
  std::memmove(buffer_, buffer_ + next_, kept);
  bufferStart_ += static_cast<std::int64_t>(next_);
  next_ = 0;
  const std::int64_t end = bufferStart_ + static_cast<std::int64_t>(kept);
  // The position behind the last sample must still fit: at 2147483646 one sample is read, at
  // 2147483647 none.
  const auto wanted = std::min(kBufferSize - kept, static_cast<std::size_t>(kLastPosition - end));
  const ssize_t n = readAt(end, {buffer_ + kept, wanted});
  filled_ = limit_ = kept + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
  // A read error ends the input as its end does: the run ends with what was decoded, and says
  // that the recording was not read to its end. So does a recording that goes on where no
  // position reaches. Neither counts before the samples in front of it are consumed.
  std::uint8_t beyond[1];
  if (filled_ == 0 && (n < 0 || (wanted == 0 && readAt(kLastPosition, beyond) == 1)))
    readError_ = true;
  return n > 0;
}

std::span<const std::uint8_t> SampleStream::peek() {
  if (failed_) return {};
  // The result does not matter: at the end of the input the samples left are still handed out.
  if (filled_ - next_ < kFewSamples) refill();
  return {buffer_ + next_, filled_ - next_};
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
  const int sample = readByte();
  if (sample < 0) platform::endRun();
  return sample;
}

// Gives at least one sample, but fewer than `most` when the buffer ends first: with 4 of 10
// buffered it gives 4, and windowRejects asks again for 6. The span holds until the next refill;
// `most` must not be 0.
std::span<const std::uint8_t> SampleStream::readSamples(std::size_t most) {
  readSample();
  const std::size_t first = next_ - 1;
  next_ = std::min(first + most, limit_);
  return {buffer_ + first, buffer_ + next_};
}

int SampleStream::skipEqual(int value) {
  for (;;) {
    if (next_ < limit_) {
      const std::uint8_t* other = std::find_if(buffer_ + next_, buffer_ + limit_,
                                               [value](int sample) { return sample != value; });
      next_ = static_cast<std::size_t>(other - buffer_);
    }
    // Takes the sample found or, with the buffer used up, the first of the next fill, which may
    // equal `value` again.
    if (const int sample = readSample(); sample != value) return sample;
  }
}

int SampleStream::readByte() {
  if (next_ < limit_ || refill()) return buffer_[next_++];
  fail();
  return -1;
}

// Copies fewer than `count` at the end of the input without ending the run, but leaves the stream
// failed.
std::size_t SampleStream::readBlock(std::uint8_t* destination, std::size_t count) {
  std::size_t copied = 0;
  while (copied < count) {
    const int byte = readByte();
    if (byte < 0) break;
    destination[copied++] = static_cast<std::uint8_t>(byte);
  }
  return copied;
}
