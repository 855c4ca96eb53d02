// Names as the user gave them, shown so that no byte of them can steer a terminal.
#include "platform/glyphs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
  const char* what;
  // A std::string rather than a C string, because one name holds a zero byte and gives its length
  // explicitly.
  std::string bytes;
  std::string shown;
};

TEST(DisplayName, ShowsEveryCharacterButControlsAndBrokenUtf8) {
  // Control characters turn into the glyphs a PC screen has for them, so ESC becomes an arrow.
  // Each byte of malformed UTF-8 turns into its own U+FFFD: E2 82 before a 'z' gives two. A C1
  // control is well-formed, so its two bytes give just one. Some literals are split because a
  // following digit would extend the hex escape.
  const NameCase cases[] = {
      {"plain ASCII", "TAPE-1.WAV", "TAPE-1.WAV"},
      {"Cyrillic and other text", "лента ✓.wav", "лента ✓.wav"},
      {"ESC of a title sequence", "\x1b]0;owned\x07.wav", "←]0;owned•.wav"},
      {"bell, backspace, line feed, return", "a\a\b\n\rz", "a•◘◙♪z"},
      {"zero byte and DEL", std::string("a\0\x7f", 3), "a ⌂"},
      {"C1 controls (CSI, NEL)",
       "a\xc2\x9b"
       "2J\xc2\x85",
       "a\xef\xbf\xbd"
       "2J\xef\xbf\xbd"},
      {"the first character past C1", "\xc2\xa0", "\xc2\xa0"},
      {"a lone continuation byte", "a\x80z", "a\xef\xbf\xbdz"},
      {"a cut sequence: each byte", "\xe2\x82z", "\xef\xbf\xbd\xef\xbf\xbdz"},
      {"an overlong slash", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"a surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
      {"a byte of code page 866", "\x8a\x80.wav", "\xef\xbf\xbd\xef\xbf\xbd.wav"},
      {"empty", "", ""},
  };
  for (const NameCase& c : cases) EXPECT_EQ(platform::displayName(c.bytes), c.shown) << c.what;
}

}  // namespace
