/*
 * Checks the kernels that judge a whole word of steps at once against plain loops over single
 * steps. Slopes and window verdicts are compared on made-up samples at many alignments. Turns and
 * the quick test for sure verification get hand-built words of bits instead, because there the
 * state carried from one word to the next matters.
 */
#include "decoder/sample_kernels.h"

#include <gtest/gtest.h>

#include "decoder/made_up_samples.h"

namespace {

using kernel::kSteps;
using kernel::StepBits;

// Builds the expected word from a rule for one step: bit i is set where the rule holds for step i,
// the layout the kernels return.
template <typename Predicate>
StepBits stepsWhere(Predicate holds) {
  StepBits bits = 0;
  for (std::size_t i = 0; i < kSteps; ++i) bits |= StepBits{holds(i)} << i;
  return bits;
}

TEST(SampleKernels, EveryStepAtEveryAlignmentIsJudgedAsDefined) {
  std::mt19937 random(1);
  for (const kernel::Window window : kTriedWindows) {
    for (std::size_t alignment = 0; alignment < 64; ++alignment) {
      for (const unsigned longestSlope : {2, 12, 200}) {
        SCOPED_TRACE(testing::Message() << "window " << window.length << "/" << window.rejectAt
                                        << " at " << alignment << ", slopes to " << longestSlope);
        // The memory ends with the last sample the kernel may read for this window, so reading
        // further leaves the allocation.
        const auto memory =
            madeUpSamples(random, alignment + kernel::samplesRead(window.length), longestSlope);
        const kernel::Samples s = kernel::Samples(memory).subspan(alignment);
        const auto [rises, falls] = kernel::slopesOf(s);
        ASSERT_EQ(rises, stepsWhere([s](std::size_t i) { return s[i + 1] > s[i]; }));
        ASSERT_EQ(falls, stepsWhere([s](std::size_t i) { return s[i + 1] < s[i]; }));
        ASSERT_EQ(kernel::verifiedOf(s, window),
                  stepsWhere([=](std::size_t i) { return windowPasses(s, i, window); }));
      }
    }
  }
}

TEST(SampleKernels, TurnsFollowTheLastSlopeAcrossPlateausAndWords) {
  constexpr StepBits kAll = ~StepBits{0}, kLast = StepBits{1} << 63;
  const struct {
    const char* name;
    kernel::Slopes slopes;
    StepBits maxima, minima;
  } words[] = {
      {"rise, plateau, fall, fall, rise", {0b10001, 0b01100}, 0b00100, 0b10000},
      {"one plateau", {0, 0}, 0, 0},
      {"a fall in the last step", {0, kLast}, kLast, 0},
      {"one plateau again", {0, 0}, 0, 0},
      {"only falls", {0, kAll}, 0, 0},
      {"only rises", {kAll, 0}, 0, 1},
      {"a turn at every step", {kAll / 3 * 2, kAll / 3}, kAll / 3, kAll / 3 * 2},
  };
  // Carried from word to word, so the order of the rows matters: the only rise of a minimum in
  // "only rises" is at bit 0, because the word before it ended falling.
  bool falling = false;
  for (const auto& word : words) {
    const kernel::Turns turns = kernel::turnsOf(word.slopes, falling);
    EXPECT_EQ(turns.maxima, word.maxima) << word.name;
    EXPECT_EQ(turns.minima, word.minima) << word.name;
  }
}

// Of a window of 5 that 2 reject, 4 steps without a turn leave one sample to come back.
TEST(SampleKernels, OnlyTurnsWithCalmStepsBehindThemAreSurelyVerified) {
  constexpr kernel::Window kWindow{5, 2};
  for (std::size_t first = 0; first < kSteps; ++first) {
    // A turn d steps after the first brings samples back from d + 1 on, and the window covers 2 to
    // 6. With d = 5 one sample comes back, fewer than 2; with d = 4 two do, enough to reject.
    for (std::size_t second = first + 1; second < first + 10; ++second) {
      StepBits words[2] = {StepBits{1} << first, 0};
      words[second / kSteps] |= StepBits{1} << second % kSteps;
      const bool sure = kernel::surelyVerified(words[0], words[1], kWindow);
      // Across the edge of the word it may doubt a little more than it must.
      const bool mayDoubt = second >= kSteps && second - first < 8;
      EXPECT_TRUE(second - first <= 4 ? !sure : sure || mayDoubt) << first << " and " << second;
    }
  }
}

}  // namespace
