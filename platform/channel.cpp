#include "platform/channel.h"

#include <cerrno>

#include "platform/file_descriptor.h"

namespace platform {

void Channel::send() {
  if (sending_ || text_.empty()) return;
  // Text that comes while this goes out gathers anew and goes with the next send.
  std::string outgoing;
  outgoing.swap(text_);
  if (!givenUp_) {
    sending_ = true;
    ++sendsUnderWay_;
    if (!writeAll(fd_, outgoing.data(), outgoing.size()) && errno == ETIMEDOUT) givenUp_ = true;
    --sendsUnderWay_;
    sending_ = false;
  }
  outgoing.clear();
  if (text_.empty()) text_.swap(outgoing);  // the room of the buffer is kept
}

}  // namespace platform
