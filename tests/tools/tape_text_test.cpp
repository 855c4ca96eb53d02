#include "tools/tape_text.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TapeText, EveryLineEndBecomesOneCarriageReturn) {
  const Bytes text = {'A', 0x0D, 0x0A, 'B', 0x0A, 'C', 0x0D, 'D', 0x0A, 0x0A, 0x0D, 0x0D, 0x0A};
  EXPECT_EQ(tapegen::tapeText(text),
            (Bytes{'A', 0x0D, 'B', 0x0D, 'C', 0x0D, 'D', 0x0D, 0x0D, 0x0D, 0x0D}));
}

TEST(TapeText, CyrillicCapitalsTakeTheirSevenBitCodes) {
  // А Б В Ц Ч Ю Я, then Ъ, which the 7-bit set lacks, and a small letter and a line
  // character of code page 866, which pass as they are.
  const Bytes text = {0x80, 0x81, 0x82, 0x96, 0x97, 0x9E, 0x9F, 0x9A, 0xA0, 0xB3, 'Z', '@', 0x00};
  EXPECT_EQ(tapegen::tapeText(text),
            (Bytes{0x61, 0x62, 0x77, 0x63, 0x7E, 0x60, 0x71, 0x9A, 0xA0, 0xB3, 'Z', '@', 0x00}));
}

TEST(TapeText, SmallLatinLettersCannotBeCarried) {
  EXPECT_EQ(tapegen::firstUncarried({'A', 'B', '_', 0x80, 0xFF}), tapegen::npos);
  EXPECT_EQ(tapegen::firstUncarried({'A', 'b'}), 1u);
  EXPECT_EQ(tapegen::firstUncarried({'`'}), 0u);
  EXPECT_EQ(tapegen::firstUncarried({'1', 0x7F}), 1u);
}

}  // namespace
