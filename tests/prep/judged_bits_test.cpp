// The odds a bit gives the merge of takes: weighed against the tape around it.
#include "prep/demodulator/judged_bits.h"

#include <gtest/gtest.h>

namespace {

using prep::JudgedBit;

struct OddsCase {
  const char* name;
  bool weak, steady, strong;
  float size, around;  // in standard deviations of the noise
  float odds;          // for a one
};

TEST(JudgedBitOdds, WeighTheBitAgainstTheTapeAroundIt) {
  const OddsCase cases[] = {
      // As loud as the tape around it: 2 z squared.
      {"healthy", false, true, true, 5.0f, 5.0f, 50.0f},
      // Small in a dropout whose tape stands 2.5 deviations above the hiss: a bit no bigger
      // than the hiss is a one at odds of e to the 5, not e squared.
      {"small in a dropout", true, false, false, 1.0f, 2.5f, 5.0f},
      // Far above its neighbours: counted as half its own size, no surer than that.
      {"above its neighbours", false, false, false, 2.0f, 0.25f, 4.0f},
      // A weak bit no better than the line for weak, however loud around it.
      {"weak", true, false, false, 3.0f, 6.0f, JudgedBit::kSafeOdds},
      // Neither steady nor strong: short of sure.
      {"unsteady", false, false, false, 4.0f, 4.0f, 10.0f},
  };
  for (const OddsCase& c : cases) {
    const auto size = static_cast<std::uint8_t>(c.size * JudgedBit::kSizeSteps);
    EXPECT_FLOAT_EQ(prep::logOdds({true, c.weak, c.steady, c.strong, size}, c.around), c.odds)
        << c.name;
    EXPECT_FLOAT_EQ(prep::logOdds({false, c.weak, c.steady, c.strong, size}, c.around), -c.odds)
        << c.name;
  }
}

}  // namespace
