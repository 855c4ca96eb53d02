#include "tools/tape_text.h"

#include <array>
#include <string_view>

namespace tapegen {

namespace {

// The same letters in the order of each set: code page 866 has А to Я at 0x80 to 0x9F,
// the 7-bit set has its 31 letters at 0x60 to 0x7E. Both strings are UTF-8.
constexpr std::string_view kCp866Capitals = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
constexpr std::string_view kKoi7Capitals = "ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧ";

// Each of these letters takes two bytes in UTF-8.
std::string_view letter(std::string_view letters, std::size_t index) {
  return letters.substr(2 * index, 2);
}

// The 7-bit code of every code page 866 capital, or 0 where the 7-bit set has none.
std::array<std::uint8_t, 32> makeKoi7Codes() {
  std::array<std::uint8_t, 32> codes{};
  for (std::size_t i = 0; i < codes.size(); ++i)
    for (std::size_t k = 0; k < kKoi7Capitals.size() / 2; ++k)
      if (letter(kCp866Capitals, i) == letter(kKoi7Capitals, k))
        codes[i] = static_cast<std::uint8_t>(0x60 + k);
  return codes;
}

const std::array<std::uint8_t, 32> kKoi7Codes = makeKoi7Codes();

}  // namespace

std::size_t firstUncarried(const std::vector<std::uint8_t>& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] >= 0x60 && text[i] <= 0x7F) return i;
  return npos;
}

std::vector<std::uint8_t> tapeText(const std::vector<std::uint8_t>& text) {
  std::vector<std::uint8_t> tape;
  tape.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t byte = text[i];
    if (byte == 0x0D && i + 1 < text.size() && text[i + 1] == 0x0A) continue;  // the LF ends it
    if (byte == 0x0A || byte == 0x0D)
      tape.push_back(0x0D);
    else if (byte >= 0x80 && byte <= 0x9F && kKoi7Codes[byte - 0x80] != 0)
      tape.push_back(kKoi7Codes[byte - 0x80]);
    else
      tape.push_back(byte);
  }
  return tape;
}

}  // namespace tapegen
