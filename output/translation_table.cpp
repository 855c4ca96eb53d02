#include "output/translation_table.h"

#include "app/settings.h"

std::array<std::uint8_t, 256> TranslationTable{};

namespace {

// 0x60 to 0x7F of the 7-bit set: Ю А Б Ц Д Е Ф Г Х И Й К Л М Н О П Я Р С Т У Ж В Ь Ы З Ш Э Щ Ч,
// and 0x7F, which carries no letter and is written as 0x00.
constexpr std::array<std::uint8_t, 32> kCyrillicCapitals = {
    0x9E, 0x80, 0x81, 0x96, 0x84, 0x85, 0x94, 0x83, 0x95, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E,
    0x8F, 0x9F, 0x90, 0x91, 0x92, 0x93, 0x86, 0x82, 0x9C, 0x9B, 0x87, 0x98, 0x9D, 0x99, 0x97, 0x00};

}  // namespace

void buildTranslationTable() {
  for (unsigned code = 0; code < TranslationTable.size(); ++code)
    TranslationTable[code] = static_cast<std::uint8_t>(code);
  if (settings.BINARY != 0) return;
  for (unsigned i = 0; i < kCyrillicCapitals.size(); ++i)
    TranslationTable[0x60 + i] = kCyrillicCapitals[i];
}
