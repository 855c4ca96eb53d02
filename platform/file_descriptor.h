// A file descriptor with one owner, closed when the owner lets it go, and the write that
// rides over interrupted and partial writes and waits for a slow reader.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <utility>

namespace platform {

// Writes all `size` bytes to `fd`, whatever interrupts or splits the writes, waiting for a
// reader that is slow or a descriptor left non-blocking; false when the descriptor refuses
// them (a full disk, a closed pipe, the file size limit), the bytes before that written.
// Once the run or the process is ending (see answerSignals), a reader that has taken
// nothing for a second is given up: false, with errno ETIMEDOUT.
bool writeAll(int fd, const void* data, std::size_t size);

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }

  // Opens the file as open(2) does, again while a signal interrupts the open (of a FIFO that
  // waits for its other end, or on a slow device), unless the signal ends the process there
  // or the run is ending. Holds no descriptor when the open fails; errno tells why.
  static FileDescriptor open(const char* name, int flags, mode_t mode = 0);

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }

  bool writeAll(const void* data, std::size_t size) const {
    return platform::writeAll(fd_, data, size);
  }

  // Closes the descriptor, if any; false when the close reports a failure (a write that
  // the file system had deferred). The descriptor is gone either way.
  bool close();

 private:
  int fd_ = -1;
};

}  // namespace platform
