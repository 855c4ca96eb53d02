/*
 * Adds bytes or UTF-8 text to the caller's string, sending every control code through the first
 * function.
 */
#include "platform/console_stream.h"

#include "platform/glyphs.h"

namespace platform {

void appendConsoleByte(std::string& stream, std::uint8_t code) {
  if (isScreenControl(code))
    stream += static_cast<char>(code);
  else
    stream += glyphUtf8(code);
}

void appendConsoleText(std::string& stream, std::string_view utf8) {
  for (const char c : utf8) {
    const auto code = static_cast<unsigned char>(c);
    // Bytes from 0x80 up belong to multi-byte characters and pass unchanged.
    if (code < 0x20 || code == 0x7F)
      appendConsoleByte(stream, code);
    else
      stream += c;
  }
}

}  // namespace platform
