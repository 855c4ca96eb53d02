// How a byte of the tape's character set (code page 866) looks on a text screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The code point that an 866 text screen shows for the byte: letters, line drawing,
// and the screen glyphs of the control codes (0x00 is a blank, 0xFF a no-break space).
char32_t glyphCodePoint(std::uint8_t code);

// The same glyph in UTF-8.
std::string_view glyphUtf8(std::uint8_t code);

// The four codes that act on the console window (bell, left, down, first column) instead of
// showing their glyph.
constexpr bool isScreenControl(std::uint8_t code) {
  return code == 0x07 || code == 0x08 || code == 0x0A || code == 0x0D;
}

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// The cells of a screen row as UTF-8, trailing blanks removed.
std::string rowUtf8(std::u32string_view cells);

// Reads one code point from UTF-8 text starting at `pos` and moves `pos` behind it.
// A byte that starts no valid sequence is taken alone as U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

// A file or parameter name as the user gave it, safe to show: its characters as they are,
// but a control code (0x00 to 0x1F, 0x7F) as its screen glyph, a C1 control (U+0080 to
// U+009F) as U+FFFD, and every byte that is not part of valid UTF-8 as one U+FFFD. No name
// can steer the terminal it is shown on, set its title or ring its bell.
std::string displayName(std::string_view bytes);

}  // namespace platform
