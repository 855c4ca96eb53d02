// The input file as a seekable stream of unsigned 8-bit samples with an error state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/open_result.h"

class SampleStream {
 public:
  SampleStream() = default;
  SampleStream(const SampleStream&) = delete;
  SampleStream& operator=(const SampleStream&) = delete;

  // Opens an existing file for reading; a missing file or a directory fail, saying why.
  platform::OpenResult open(const std::string& name);
  // Closes the file; the stream is then as it was before its first open.
  void close();

  // The next sample; where none can be delivered (the end of the input, the error state,
  // a read that fails) the run ends here.
  int readSample() {
    if (next_ < limit_) return buffer_[next_++];
    return readSampleSlow();
  }

  // Reads samples until one differs from `value` and returns it, consumed: the search's
  // innermost loop, run on a local index while the buffer lasts.
  int skipEqual(int value) {
    std::size_t i = next_;
    while (i < limit_) {
      const int sample = buffer_[i++];
      if (sample != value) [[likely]] {
        next_ = i;
        return sample;
      }
    }
    next_ = i;
    return skipEqualSlow(value);
  }

  // The next `count` samples in place, consumed, when the buffer holds them all; nullptr
  // (and nothing consumed) otherwise.
  const std::uint8_t* take(std::size_t count) {
    if (next_ > limit_ || limit_ - next_ < count) return nullptr;
    const std::uint8_t* samples = buffer_ + next_;
    next_ += count;
    return samples;
  }

  // The offset of the next byte to be read.
  std::int32_t tell() const { return static_cast<std::int32_t>(bufferStart_ + next_); }
  // The number of bytes the input file holds, as far as positions reach; 0 when no
  // regular file is open, whose length is not known beforehand.
  std::int32_t length() const;

  // The next read delivers the byte at that offset; a negative offset fails the seek.
  void seek(std::int32_t position) {
    // The search seeks back or ahead a few samples per candidate, mostly inside the buffer.
    const std::int64_t offset = std::int64_t{position} - bufferStart_;
    if (position >= 0 && offset >= 0 && static_cast<std::size_t>(offset) <= filled_) {
      next_ = static_cast<std::size_t>(offset);
      limit_ = failed_ ? 0 : filled_;
    } else {
      seekOutside(position);
    }
  }

  // The raw reads of the header walk: they report the end instead of ending the run.
  // The next byte, or -1 at the end of the input or in the error state.
  int readByte();
  // Copies up to `count` bytes; meeting the end first keeps what was read and sets the
  // error state; in the error state nothing is copied. Returns the bytes copied.
  std::size_t readBlock(std::uint8_t* destination, std::size_t count);

  void clearState() {
    failed_ = false;
    limit_ = filled_;
  }
  bool failed() const { return failed_; }
  // The recording could not be read to its end: a read of the file failed, or the file
  // goes on past the last position a signed 32-bit offset reaches (2 GiB less a byte).
  bool readError() const { return readError_; }

  // Which file this is, so that the output can never be the recording itself.
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  // Fills the buffer from the current position; false when nothing more can be read.
  bool refill();
  // Whether the file holds a byte at that offset.
  bool holdsByteAt(std::int64_t offset) const;
  // A seek before the start of the file or outside the buffer.
  void seekOutside(std::int32_t position);
  // Refills the buffer, or ends the run when no sample can be had.
  int readSampleSlow();
  int skipEqualSlow(int value);

  // 64 KiB: the search seeks back a few samples per candidate, and reads forward in blocks.
  static constexpr std::size_t kBufferSize = 64 * 1024;

  platform::FileDescriptor file_;
  bool failed_ = false;
  bool readError_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  // The buffer holds the bytes from bufferStart_ on; next_ indexes the next byte to read.
  // While the stream is usable, limit_ is the number of valid bytes; a seek outside the
  // buffer, or the error state, set it to 0 so that the fast path falls through.
  std::int64_t bufferStart_ = 0;
  std::size_t next_ = 0;
  std::size_t limit_ = 0;
  std::size_t filled_ = 0;
  alignas(64) std::uint8_t buffer_[kBufferSize];
};

extern SampleStream sampleStream;
