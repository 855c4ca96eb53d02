// Text gathered for one descriptor (the terminal, standard output, the console stream on
// standard error) and sent in one go.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Output gathers up to this many bytes before it is sent, line end or not.
inline constexpr std::size_t kFlushSize = 4096;

class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) { text_.reserve(2 * kFlushSize); }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  int fd() const { return fd_; }
  // The text gathered and not yet sent.
  std::string& text() { return text_; }

  // Sends the gathered text and empties it. What the descriptor refuses (a closed pipe, a
  // full disk) is lost, and the run goes on. A reader that has stopped taking anything while
  // the run ends is given up: nothing more is sent to it. A send asked for while this one
  // is under way (by the answer to a signal) leaves the text for the next.
  void send();

  // Whether this channel, or any, is half way through a send.
  bool sending() const { return sending_; }
  static bool anySending() { return sendsUnderWay_ != 0; }

 private:
  int fd_;
  std::string text_;
  bool sending_ = false;
  bool givenUp_ = false;
  static inline int sendsUnderWay_ = 0;
};

}  // namespace platform
