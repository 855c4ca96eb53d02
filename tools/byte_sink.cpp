/*
 * Both sinks write at a tracked position, so a finished header can be overwritten after a seek
 * back while length() still reports the furthest end.
 */
#include "tools/byte_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tapegen {

void MemorySink::write(const void* bytes, std::size_t count) {
  const std::uint64_t end = position_ + count;
  // Growing only past the end keeps the bytes after a rewritten header; a gap left by seeking
  // further is filled with zeros.
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + position_, bytes, count);
  position_ = end;
}

bool MemorySink::seek(std::uint64_t position) {
  position_ = position;
  return true;
}

DescriptorSink::DescriptorSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
  struct stat status {};
  // The lseek is both test and rewind: it brings a regular file's offset to 0, matching the
  // initial position_.
  seekable_ = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && lseek(fd, 0, SEEK_SET) == 0;
}

void DescriptorSink::write(const void* bytes, std::size_t count) {
  const auto* at = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t written = ::write(fd_, at, count);
    // An interrupted call wrote nothing, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      throw std::runtime_error("cannot write '" + name_ + "': " + std::strerror(errno));
    at += written;
    count -= static_cast<std::size_t>(written);
    position_ += static_cast<std::uint64_t>(written);
  }
  length_ = std::max(length_, position_);
}

bool DescriptorSink::seek(std::uint64_t position) {
  if (!seekable_ || lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return false;
  position_ = position;
  return true;
}

}  // namespace tapegen
