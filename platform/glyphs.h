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

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

// Reads one code point from UTF-8 text starting at `pos` and moves `pos` behind it.
// A byte that starts no valid sequence is taken alone as U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);

}  // namespace platform
