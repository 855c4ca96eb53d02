/*
 * Checks how samples on a common scale of 8-bit steps around zero, where 128 is full scale, become
 * the codes a sound format stores. A table drives the integer formats through one parameterised
 * test. A plain test covers the float scale and the names of the encodings, which must lead back
 * to the encoding they came from.
 */
#include "tools/sample_format.h"

#include <gtest/gtest.h>

namespace {

using tapegen::Encoding;

struct CodeCase {
  double steps;
  Encoding encoding;
  std::int32_t code;
};

class IntegerSample : public ::testing::TestWithParam<CodeCase> {};

TEST_P(IntegerSample, RoundsToTheFormatsStepsAndClipsAtFullScale) {
  EXPECT_EQ(tapegen::integerSample(GetParam().steps, GetParam().encoding), GetParam().code);
}

// Signed16 has 256 codes to a step: -0.01 gives -2.56 and so -3, while 127.999 rounds to 32768 and
// is clipped to 32767.
INSTANTIATE_TEST_SUITE_P(
    SampleFormat, IntegerSample,
    ::testing::Values(
        CodeCase{0, Encoding::Unsigned8, 128}, CodeCase{-0.5, Encoding::Unsigned8, 128},
        CodeCase{-0.51, Encoding::Unsigned8, 127}, CodeCase{126.6, Encoding::Unsigned8, 255},
        CodeCase{300, Encoding::Unsigned8, 255}, CodeCase{-128, Encoding::Unsigned8, 0},
        CodeCase{-300, Encoding::Unsigned8, 0}, CodeCase{100, Encoding::Signed16, 25600},
        CodeCase{-0.01, Encoding::Signed16, -3}, CodeCase{127.999, Encoding::Signed16, 32767},
        CodeCase{-128, Encoding::Signed16, -32768}, CodeCase{-300, Encoding::Signed16, -32768},
        CodeCase{100, Encoding::Signed24, 6553600}, CodeCase{200, Encoding::Signed24, 8388607},
        CodeCase{-200, Encoding::Signed24, -8388608}));

TEST(SampleFormat, FloatHasFullScaleAtOneAndNamesAreTheToolsWords) {
  EXPECT_EQ(tapegen::floatSample(64), 0.5f);
  EXPECT_EQ(tapegen::floatSample(-32), -0.25f);
  EXPECT_EQ(tapegen::floatSample(500), 1.0f);
  EXPECT_EQ(tapegen::floatSample(-500), -1.0f);
  for (const Encoding encoding :
       {Encoding::Unsigned8, Encoding::Signed16, Encoding::Signed24, Encoding::Float32})
    EXPECT_EQ(tapegen::encodingNamed(tapegen::nameOf(encoding)), encoding);
  EXPECT_EQ(tapegen::encodingNamed("s32"), std::nullopt);
}

}  // namespace
