// A descriptor as the source of characters for the reader of words and numbers.
#pragma once

#include <cstddef>
#include <string>

#include "platform/input_reader.h"

namespace platform {

// Standard input as a descriptor, read in blocks; remembers what it read, so that the
// terminal's echo of a typed line can be followed on the screen model. A read that waits
// for the operator ends when the run is ending; a descriptor left non-blocking is waited for.
class DescriptorSource : public CharSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}

  int readChar() override;

  // The bytes read from the descriptor since the last call.
  std::string takeRead();

 private:
  int fd_;
  char block_[4096];
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  std::string taken_;
};

}  // namespace platform
