// What a terminal may receive from the program without changing its state: UTF-8 text
// whose only control characters are those the caller keeps (the console window keeps
// bell, backspace, line feed and carriage return; standard output its line feed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace robustness {

inline constexpr std::size_t kSafe = static_cast<std::size_t>(-1);

// The offset of the first byte that would reach a terminal as something other than a
// printable character or a kept control: a C0 or C1 control, DEL, or a byte that is no
// part of a well-formed UTF-8 sequence (a lone 0x9B is a control introducer to some
// terminals). kSafe when there is none.
inline std::size_t firstUnsafeByte(std::string_view text, std::string_view keptControls) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if ((lead < 0x20 || lead == 0x7F) &&
          keptControls.find(static_cast<char>(lead)) == std::string_view::npos)
        return i;
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, point = lead & 0x07;
    } else {
      return i;
    }
    if (i + length > text.size()) return i;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return i;
      point = (point << 6) | (next & 0x3F);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool c1 = point >= 0x80 && point <= 0x9F;
    if (overlong || c1 || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return i;
    i += length;
  }
  return kSafe;
}

}  // namespace robustness
