// Word and number reads from standard input, with the rest of a typed line left for the
// next read and a failed state that stays once the input has ended or held no number.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace platform {

// Where the characters come from: a file descriptor, a terminal, a test script.
class CharSource {
 public:
  virtual ~CharSource() = default;
  // The next byte 0..255, or -1 at the end of the input.
  virtual int readChar() = 0;
};

class InputReader {
 public:
  explicit InputReader(CharSource& source) : source_(source) {}

  // Skips white space and reads the word up to the next white space, which stays unread.
  // Of a word longer than `longest` bytes only the first `longest` are read: the rest is
  // thrown away by the next read, so that an input that never ends a word (a device of
  // zeros) can neither fill the memory nor hold the reader. False (and the failed state)
  // at the end of the input.
  bool readWord(std::string& word, std::size_t longest = std::string::npos);

  // Skips white space and reads a signed integer whose base follows from its prefix:
  // 0x or 0X hexadecimal, a leading 0 octal, otherwise decimal. The first character that
  // does not belong to the number stays unread. A value outside the 32-bit range is taken
  // as the nearest 32-bit value. False (and the failed state) at the end of the input or
  // where no digit starts the number.
  bool readInteger(std::int32_t& value);

  bool failed() const { return failed_; }

 private:
  int peek(std::size_t ahead = 0);
  int get();
  void skipSpace();
  void dropRestOfWord();

  CharSource& source_;
  std::deque<int> lookahead_;
  bool failed_ = false;
  bool insideWord_ = false;  // the last word read was cut short
};

bool isSpace(int c);

}  // namespace platform
