// The input file as a seekable stream of unsigned 8-bit samples with an error state.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/open_result.h"
#include "platform/position.h"

class SampleStream {
 public:
  SampleStream() = default;
  SampleStream(const SampleStream&) = delete;
  SampleStream& operator=(const SampleStream&) = delete;

  // Opens an existing file for reading; a missing file or a directory fail, saying why.
  platform::OpenResult open(const std::string& name);
  // Reads `samples` as it would a file that holds them. The caller keeps them alive and
  // unchanged until the stream is closed or opened again.
  void open(std::span<const std::uint8_t> samples);
  // Closes the input; the stream is then as it was before its first open.
  void close();

  // The next sample; where none can be delivered (the end of the input, the error state,
  // a read that fails) the run ends here.
  int readSample() {
    if (next_ < limit_) return buffer_[next_++];
    return readSampleSlow();
  }

  // The next samples in place, at least one and at most `most`: valid until the next read.
  // Where none can be delivered the run ends, as in readSample.
  std::span<const std::uint8_t> readSamples(std::size_t most);
  // Reads samples until one differs from `value` and returns it, consumed.
  int skipEqual(int value);

  // The samples ahead that the buffer holds, not consumed; it is topped up first when they
  // are few. Valid until the next read. None in the error state; the run never ends here.
  std::span<const std::uint8_t> peek();
  // Changes whenever samples peeked at before may no longer be the ones a read delivers: with
  // the input, and with the error state.
  std::uint64_t epoch() const { return epoch_; }

  // The offset of the next byte to be read.
  std::int32_t tell() const { return static_cast<std::int32_t>(bufferStart_ + next_); }
  // The number of bytes the input holds, as far as positions reach; 0 for a file that is
  // not a regular one, whose length is not known beforehand.
  std::int32_t length() const;

  // The next read delivers the byte at that offset; a negative offset fails the seek.
  void seek(std::int32_t position) {
    // The search seeks back or ahead a few samples per candidate, mostly inside the buffer.
    const std::int64_t offset = std::int64_t{position} - bufferStart_;
    // A position before the start of the file lies before the buffer's start as well.
    if (static_cast<std::uint64_t>(offset) <= filled_)
      next_ = static_cast<std::size_t>(offset);
    else
      seekOutside(position);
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
    ++epoch_;
  }
  bool failed() const { return failed_; }
  // The recording could not be read to its end: a read of the file failed, or the file
  // goes on past the last position a signed 32-bit offset reaches (2 GiB less a byte).
  bool readError() const { return readError_; }

  // Which file this is, so that the output can never be the recording itself.
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  // Reads on into the buffer, which keeps the samples not yet consumed; false when nothing
  // more can be read.
  bool refill();
  // Sets the error state.
  void fail();
  // Copies bytes of the input, file or memory, from that offset on: how many, or -1 when
  // the read fails.
  ssize_t readAt(std::int64_t offset, std::span<std::uint8_t> destination) const;
  // A seek before the start of the file or outside the buffer.
  void seekOutside(std::int32_t position);
  // Refills the buffer, or ends the run when no sample can be had.
  int readSampleSlow();

  static constexpr std::size_t kBufferSize = 64 * 1024;

  platform::FileDescriptor file_;
  std::span<const std::uint8_t> memory_;  // the input while no file is open
  bool failed_ = false;
  bool readError_ = false;
  std::uint64_t epoch_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  // The buffer holds the bytes from bufferStart_ on; next_ indexes the next byte to read.
  // While the stream is usable, limit_ is the number of valid bytes, filled_; in the error
  // state it is 0, so that the fast paths fall through (a seek inside the buffer keeps it).
  std::int64_t bufferStart_ = 0;
  std::size_t next_ = 0;
  std::size_t limit_ = 0;
  std::size_t filled_ = 0;
  alignas(64) std::uint8_t buffer_[kBufferSize];
};

extern SampleStream sampleStream;
