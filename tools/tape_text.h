// Texts as the system keeps them on tape: lines end with a carriage return alone, and the
// Cyrillic capitals are those of the 7-bit set KOI-7 N2 (0x60 to 0x7E), where a text of
// code page 866 has them at 0x80 to 0x9F. The 7-bit set has no small Latin letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tapegen {

// The offset of the first byte of a code page 866 text that a tape text cannot carry
// (0x60 to 0x7F: small Latin letters, ` { | } ~ and DEL), or `npos` when there is none.
inline constexpr std::size_t npos = static_cast<std::size_t>(-1);
std::size_t firstUncarried(const std::vector<std::uint8_t>& text);

// The tape text of a code page 866 text: CR LF, LF and CR each become one CR, and the
// capitals А to Я (but Ъ, which the 7-bit set lacks) become their 7-bit codes. Every
// other byte is kept.
std::vector<std::uint8_t> tapeText(const std::vector<std::uint8_t>& text);

}  // namespace tapegen
