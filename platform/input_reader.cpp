/*
 * Reads words and numbers through a queue of characters fetched ahead: peek fills it and get takes
 * from its front. Both reads first drop the rest of a word cut short, then skip white space, and
 * return false at once after an earlier failure.
 */
#include "platform/input_reader.h"

#include <limits>

namespace platform {
namespace {

// 99 exceeds every base, so one comparison turns away foreign characters, the end of the input and
// digits too large for the base.
int digitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Fetches no further than asked; the end of the input is queued as -1 like a character.
int InputReader::peek(std::size_t ahead) {
  while (lookahead_.size() <= ahead) lookahead_.push_back(source_.readChar());
  return lookahead_[ahead];
}

int InputReader::get() {
  const int c = peek();
  lookahead_.pop_front();
  return c;
}

void InputReader::skipSpace() {
  dropRestOfWord();
  while (isSpace(peek())) get();
}

void InputReader::dropRestOfWord() {
  if (!insideWord_) return;
  insideWord_ = false;
  while (peek() >= 0 && !isSpace(peek())) get();
}

bool InputReader::readWord(std::string& word, std::size_t longest) {
  word.clear();
  if (failed_) return false;
  skipSpace();
  if (peek() < 0) {
    failed_ = true;
    return false;
  }
  while (peek() >= 0 && !isSpace(peek())) {
    // A word of exactly `longest` bytes ends the loop at its white space and is not marked as cut.
    if (word.size() == longest) {
      insideWord_ = true;
      break;
    }
    word += static_cast<char>(get());
  }
  return true;
}

bool InputReader::readInteger(std::int32_t& value) {
  value = 0;
  if (failed_) return false;
  skipSpace();
  bool negative = false;
  if (peek() == '+' || peek() == '-') negative = get() == '-';

  int base = 10;
  // The 0 stays unread as the first digit, so "0" alone gives 0, and "0xg" gives 0 with "xg" left
  // over.
  if (peek() == '0') {
    base = 8;
    if ((peek(1) == 'x' || peek(1) == 'X') && digitValue(peek(2)) < 16) {
      base = 16;
      get();
      get();
    }
  }
  if (digitValue(peek()) >= base) {
    failed_ = true;
    return false;
  }
  // Accumulate with saturation: every digit is consumed, the value stops growing.
  constexpr std::int64_t kCap = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  while (digitValue(peek()) < base) {
    magnitude = magnitude * base + digitValue(get());
    // The cap lies beyond both 32-bit limits, and sixteen times it still fits in 64 bits.
    if (magnitude > kCap) magnitude = kCap;
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  constexpr auto kLow = std::numeric_limits<std::int32_t>::min();
  constexpr auto kHigh = std::numeric_limits<std::int32_t>::max();
  value = static_cast<std::int32_t>(signedValue < kLow    ? kLow
                                    : signedValue > kHigh ? kHigh
                                                          : signedValue);
  return true;
}

}  // namespace platform
