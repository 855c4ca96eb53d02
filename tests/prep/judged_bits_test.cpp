// The odds a bit gives the merge of takes, weighed against the tape around it; and how a file's
// bits end.
#include "prep/demodulator/judged_bits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A file of 20 bytes on tape of level 25 against the noise, then what follows its last byte,
// each a size in the tape's level: some bits, and so many bits of a faint signal that no byte
// stands out of, before the hiss.
constexpr float kLevel = 25.0f, kFaint = 0.06f;
prep::JudgedBits fileThen(const std::vector<float>& behind, int faint = 0) {
  prep::JudgedBits bits(0.0, 24.0);
  double time = 0.0;
  const auto add = [&](bool one, float share, bool tape) {
    const float size = share * kLevel * JudgedBit::kSizeSteps;
    bits.add({one, !tape, tape, share >= 0.5f, static_cast<std::uint8_t>(size)}, time += 24.0,
             share * kLevel);
  };
  for (int i = 0; i < 160; ++i) add((i * 7 + i / 3) % 5 < 2, 1.0f, true);
  for (const float share : behind) add(true, share, share >= 0.5f);
  for (int i = 0; i < faint; ++i) add(true, kFaint, false);
  for (int i = 0; i < 400; ++i) add(i % 2 == 0, 1.0f / kLevel, false);
  return bits;
}

// The doubts the file gets, by their first byte.
TEST(JudgedBitsEnding, TellsARingBehindTheLastByteFromABitTooMany) {
  const struct {
    const char* name;
    std::vector<float> behind;
    int faint;
    std::string doubts;
  } cases[] = {
      {"the wave rings on a little", {0.2f, 0.02f}, 0, "20"},
      {"a bit as loud as the tape", {1.0f, 0.2f}, 0, "20 miscounted@0 open_end@20"},
      {"and something faint behind it", {1.0f, 0.2f}, 12, "20 miscounted@0 open_end@20"},
  };
  for (const auto& c : cases) {
    const prep::Reading file = fileThen(c.behind, c.faint).file(kLevel);
    std::string doubts = std::to_string(file.size());
    for (const prep::Flaw& flaw : file.flaws) {
      const char* name = flaw.doubt == prep::Doubt::Miscounted ? "miscounted"
                         : flaw.doubt == prep::Doubt::OpenEnd  ? "open_end"
                                                               : "other";
      doubts += std::string(" ") + name + "@" + std::to_string(flaw.first);
    }
    EXPECT_EQ(doubts, c.doubts) << c.name;
  }
}

// The last bit, a one of 25 deviations, has the ring and the hiss behind it as its quieter
// side: 2 (25 / 2) 25, and not 2 25 25 as by the file's bits alone.
TEST(JudgedBitsOdds, TheLastBitsWeighTheLevelBehindTheBytes) {
  const prep::Reading file = fileThen({0.2f, 0.02f}).file(kLevel);
  ASSERT_TRUE(file.odds);
  const std::vector<float>& odds = file.odds->values();
  ASSERT_EQ(odds.size(), 160u);
  EXPECT_FLOAT_EQ(odds.back(), 625.0f);
  EXPECT_FLOAT_EQ(odds[80], prep::logOdds({true, false, true, true, 100}, 25.0f));
}

}  // namespace
