/*
 * Reads numbers and words through an InputReader from sources held in memory. The reader pulls one
 * character at a time from a CharSource and skips blanks and line ends before an entry. Tests read
 * several entries in a row from the same reader, because what one read leaves behind, or a failure
 * it hits, decides what the next one returns.
 */
#include "platform/input_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

class StringSource : public CharSource {
 public:
  explicit StringSource(std::string text) : text_(std::move(text)) {}
  int readChar() override {
    // The cast keeps a character of 0xFF at 255, apart from the -1 that means the end.
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : -1;
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

struct IntegerCase {
  const char* input;
  bool ok;
  std::int32_t value;
  const char* left;  // the word read right after the number
};

class IntegerTable : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTable, ReadsTheNumberAndLeavesTheRest) {
  StringSource source(GetParam().input);
  InputReader reader(source);
  std::int32_t value = -99;
  EXPECT_EQ(reader.readInteger(value), GetParam().ok);
  // A failed read leaves the reader failed, so the rest of the input cannot be checked.
  if (!GetParam().ok) return;
  EXPECT_EQ(value, GetParam().value);
  std::string rest;
  reader.readWord(rest);
  EXPECT_EQ(rest, GetParam().left);
}

// A leading 0x means hexadecimal and a leading 0 octal, so 017 is 15, while 09 stops after the 0
// and leaves the 9. In 0xg the x is given back too. Numbers out of range are clamped to the
// nearest limit, with their remaining digits consumed.
INSTANTIATE_TEST_SUITE_P(
    Entries, IntegerTable,
    ::testing::Values(IntegerCase{"0x1F\n", true, 31, ""}, IntegerCase{"017\n", true, 15, ""},
                      IntegerCase{"17\n", true, 17, ""}, IntegerCase{"-0x10\n", true, -16, ""},
                      IntegerCase{"+12 next", true, 12, "next"},
                      IntegerCase{"\n\n  \t 42\n", true, 42, ""},
                      IntegerCase{"0XaB rest", true, 171, "rest"}, IntegerCase{"09", true, 0, "9"},
                      IntegerCase{"0xg", true, 0, "xg"}, IntegerCase{"12ab", true, 12, "ab"},
                      IntegerCase{"2147483647", true, 2147483647, ""},
                      IntegerCase{"2147483648", true, 2147483647, ""},
                      IntegerCase{"-2147483648", true, -2147483647 - 1, ""},
                      IntegerCase{"-99999999999999999999 x", true, -2147483647 - 1, "x"},
                      IntegerCase{"word", false, 0, ""}, IntegerCase{"-", false, 0, ""},
                      IntegerCase{"", false, 0, ""}));

TEST(InputReader, FailedStaysFailed) {
  StringSource source("abc 5\n");
  InputReader reader(source);
  std::int32_t value = 7;
  EXPECT_FALSE(reader.readInteger(value));
  // Failure overwrites the 7 with 0.
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.readInteger(value));
  std::string word;
  // The word abc is still there to read, but the earlier failure blocks it.
  EXPECT_FALSE(reader.readWord(word));
}

TEST(InputReader, WordsLeaveTheRestOfTheLine) {
  StringSource source("  first.wav  second\n 0x20");
  InputReader reader(source);
  std::string word;
  ASSERT_TRUE(reader.readWord(word));
  EXPECT_EQ(word, "first.wav");
  ASSERT_TRUE(reader.readWord(word));
  EXPECT_EQ(word, "second");
  std::int32_t value = 0;
  ASSERT_TRUE(reader.readInteger(value));
  EXPECT_EQ(value, 32);
  EXPECT_FALSE(reader.readWord(word));
  EXPECT_TRUE(reader.failed());
}

// A word that never ends, as from a device of zeros: the read takes what it was asked for
// and one byte more to see that the word goes on.
TEST(InputReader, AWordIsReadNoFurtherThanAsked) {
  class Endless : public CharSource {
   public:
    // Counts the read, then yields a zero byte and never the end.
    int readChar() override { return ++reads, 0; }
    long reads = 0;
  } endless;
  InputReader reader(endless);
  std::string word;
  ASSERT_TRUE(reader.readWord(word, 256));
  EXPECT_EQ(word, std::string(256, '\0'));
  EXPECT_EQ(endless.reads, 257);
}

TEST(InputReader, TheRestOfACutWordIsThrownAway) {
  StringSource source(std::string(300, 'n') + " 42 " + std::string(10, 'w') + " last");
  InputReader reader(source);
  std::string word;
  // The other 44 letters must go before the next read; otherwise readInteger would meet an 'n' and
  // fail.
  ASSERT_TRUE(reader.readWord(word, 256));
  EXPECT_EQ(word, std::string(256, 'n'));
  std::int32_t value = 0;
  ASSERT_TRUE(reader.readInteger(value));
  EXPECT_EQ(value, 42);
  ASSERT_TRUE(reader.readWord(word, 10));
  EXPECT_EQ(word, std::string(10, 'w')) << "a word of exactly that length is whole";
  ASSERT_TRUE(reader.readWord(word, 10));
  EXPECT_EQ(word, "last");
}

}  // namespace
}  // namespace platform
