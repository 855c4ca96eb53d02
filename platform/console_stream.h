// The console window as a plain stream of characters, for a run without a terminal:
// UTF-8, with bell, backspace, line feed and carriage return as those bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A byte from the data: the four screen controls as themselves, every other code as its glyph.
void appendConsoleByte(std::string& stream, std::uint8_t code);

// The system's own text: characters as they are; control codes other than the four
// screen controls as their glyphs, so that no text can steer the terminal it lands on.
void appendConsoleText(std::string& stream, std::string_view utf8);

}  // namespace platform
