/*
 * Hands out bytes one by one from a block that a wait and a read refill once it is used up; each
 * refill is also kept for takeRead.
 */
#include "platform/descriptor_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/signals.h"
#include "platform/waits.h"

namespace platform {

int DescriptorSource::readChar() {
  if (pos_ == length_) {
    if (ended_) return -1;
    ssize_t n;
    do {
      // The run is ending: nobody waits for the operator's answer any more.
      if (answerSignals() == AfterSignal::WindUp) return -1;
      if (waitFor(fd_, POLLIN, -1, true) == Woken::Signal) {
        // Here continue jumps to the loop's condition, which needs this failed result and EINTR to
        // go round and answer the signal.
        n = -1;
        errno = EINTR;
        continue;
      }
      n = ::read(fd_, block_, sizeof block_);
    } while (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
    if (n <= 0) {
      ended_ = true;
      return -1;
    }
    pos_ = 0;
    length_ = static_cast<std::size_t>(n);
    taken_.append(block_, length_);
  }
  return static_cast<unsigned char>(block_[pos_++]);
}

std::string DescriptorSource::takeRead() { return std::exchange(taken_, {}); }

}  // namespace platform
