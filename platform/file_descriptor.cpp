#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/signals.h"
#include "platform/waits.h"

namespace platform {
namespace {

// A write of at most this many bytes into a pipe that has room never waits in the kernel:
// every wait for the reader is the poll's, which a signal ends.
constexpr std::size_t kWriteStep = PIPE_BUF;
// While the run ends, a reader that takes nothing for this long is not waited for any more.
constexpr std::int64_t kPatienceNs = 1000000000;

// Ready, in error, hung up or no descriptor at all: the write that follows tells which.
bool writable(int fd) {
  pollfd watched{fd, POLLOUT, 0};
  return fd < 0 || ::poll(&watched, 1, 0) != 0;
}

}  // namespace

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  std::int64_t giveUpAt = -1;  // while the run ends: when a reader that takes nothing is left
  while (done < size) {
    if (!writable(fd)) {
      // A reader that is slow, or none at all, or a descriptor left non-blocking: wait for it.
      std::int64_t timeout = -1;
      if (answerSignals() == AfterSignal::WindUp) {
        const std::int64_t now = preciseNs();
        if (giveUpAt < 0) giveUpAt = now + kPatienceNs;
        if (now >= giveUpAt) {
          errno = ETIMEDOUT;
          return false;
        }
        timeout = giveUpAt - now;
      }
      waitFor(fd, POLLOUT, timeout, true);
      continue;
    }
    const ssize_t n = ::write(fd, bytes + done, std::min(size - done, kWriteStep));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      if (giveUpAt >= 0) giveUpAt = preciseNs() + kPatienceNs;
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

FileDescriptor FileDescriptor::open(const char* name, int flags, mode_t mode) {
  // A FIFO waits for its other end until a signal comes, which may end the process here.
  for (bool interrupted = signalArrived != 0;; interrupted = true) {
    if (interrupted && answerSignals() == AfterSignal::WindUp) {
      errno = EINTR;
      return FileDescriptor();
    }
    const int fd = ::open(name, flags, mode);
    if (fd >= 0 || errno != EINTR) return FileDescriptor(fd);
  }
}

bool FileDescriptor::close() {
  if (fd_ < 0) return true;
  // Never retried: the descriptor is released even when close reports an interrupt.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  return closed;
}

}  // namespace platform
