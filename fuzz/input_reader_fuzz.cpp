// Words and numbers read from arbitrary standard input, against a reference built on the
// C library: a word is what lies between white space, a number is what strtoll reads in
// base 0 (0x hexadecimal, a leading 0 octal, otherwise decimal) taken to the nearest
// 32-bit value, and once the input has ended or held no number every read fails.
//
// An input is one byte that chooses up to eight reads (bit set: a number, clear: a word),
// then the text that standard input delivers.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/input_reader.h"

namespace {

class TextSource : public platform::CharSource {
 public:
  explicit TextSource(const std::string& text) : text_(text) {}
  int readChar() override {
    return next_ < text_.size() ? static_cast<unsigned char>(text_[next_++]) : -1;
  }

 private:
  const std::string& text_;
  std::size_t next_ = 0;
};

// The same reads on the whole text at once.
class Reference {
 public:
  explicit Reference(const std::string& text) : text_(text) {}

  bool readWord(std::string& word) {
    word.clear();
    if (failed_) return false;
    skipSpace();
    if (next_ == text_.size()) return fail();
    const std::size_t end = text_.find_first_of(" \t\n\v\f\r", next_);
    word = text_.substr(next_, end == std::string::npos ? std::string::npos : end - next_);
    next_ += word.size();
    return true;
  }

  bool readInteger(std::int32_t& value) {
    value = 0;
    if (failed_) return false;
    skipSpace();
    // strtoll stops at a zero byte as at any other character that is no digit.
    const char* start = text_.c_str() + next_;
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(start, &end, 0);
    if (end == start) return fail();
    next_ += static_cast<std::size_t>(end - start);
    constexpr long long kLow = std::numeric_limits<std::int32_t>::min();
    constexpr long long kHigh = std::numeric_limits<std::int32_t>::max();
    value = static_cast<std::int32_t>(number < kLow ? kLow : number > kHigh ? kHigh : number);
    return true;
  }

 private:
  void skipSpace() {
    while (next_ < text_.size() && std::strchr(" \t\n\v\f\r", text_[next_]) != nullptr &&
           text_[next_] != '\0')
      ++next_;
  }
  bool fail() {
    failed_ = true;
    return false;
  }

  const std::string& text_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

[[noreturn]] void differ(int read, const char* what) {
  std::fprintf(stderr, "read %d: %s differs from the reference\n", read, what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t reads = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TextSource source(text);
  platform::InputReader reader(source);
  Reference reference(text);
  for (int read = 0; read < 8; ++read) {
    if ((reads >> read) & 1) {
      std::int32_t got = 0;
      std::int32_t expected = 0;
      if (reader.readInteger(got) != reference.readInteger(expected)) differ(read, "success");
      if (got != expected) differ(read, "the number");
    } else {
      std::string got;
      std::string expected;
      if (reader.readWord(got) != reference.readWord(expected)) differ(read, "success");
      if (got != expected) differ(read, "the word");
    }
  }
  return 0;
}
