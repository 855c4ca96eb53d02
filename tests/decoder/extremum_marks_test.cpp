/*
 * Compares the bits ExtremumMarks reports with extrema worked out one sample at a time. Each check
 * marks the samples once, then walks the steps from last to first, building the expected words as
 * it goes and holding them against the sight from that step. The fixture keeps one ExtremumMarks
 * for the whole test, so a marking meets whatever the one before it left.
 */
#include "decoder/extremum_marks.h"

#include <gtest/gtest.h>

#include <memory>

#include "decoder/made_up_samples.h"

namespace {

class ExtremumMarksTest : public ::testing::Test {
 protected:
  // Marks the samples, and holds the sight from every step against the definition.
  void check(kernel::Samples s, kernel::Window window) {
    SCOPED_TRACE(testing::Message()
                 << s.size() << " samples, window " << window.length << "/" << window.rejectAt);
    marks->mark(s, window);
    const std::size_t steps = marks->steps();
    ASSERT_TRUE(steps == ExtremumMarks::kMostSteps ||
                steps + kernel::samplesRead(window.length) > s.size())
        << "a whole word is left unmarked";
    // The step that leaves the first plateau leaves no candidate.
    const std::size_t first = std::ranges::adjacent_find(s, std::not_equal_to{}) - s.begin();

    for (const Extremum kind : {Extremum::Maximum, Extremum::Minimum}) {
      const int away = kind == Extremum::Maximum ? -1 : 1;
      ExtremumMarks::Sight expected{};
      // Going backwards, one shift extends the expected words: the new step enters at bit 0, and
      // the step k ahead sits at bit k. Stopping at first + 1 leaves a differing sample behind
      // each step, so the walk back over a plateau ends.
      for (std::size_t step = steps; step-- > first + 1;) {
        std::size_t before = step;
        while (s[before] == s[step]) --before;
        const bool turn = (s[step + 1] - s[step]) * away > 0 && (s[before] - s[step]) * away > 0;
        expected.plateaus = expected.plateaus << 1 | (s[step + 1] != s[step]);
        expected.extrema = expected.extrema << 1 | (turn && windowPasses(s, step, window));
        // A sight covers 64 - step % 8 steps: from step 13 the lowest 59 bits count and the upper
        // five must be zero.
        const kernel::StepBits seen = ~kernel::StepBits{0} >> step % 8;
        const auto [plateaus, extrema] = marks->sightFrom(step, kind);
        ASSERT_EQ(plateaus, expected.plateaus & seen) << "from step " << step;
        ASSERT_EQ(extrema, expected.extrema & seen) << "from step " << step;
      }
      ASSERT_EQ(marks->sightFrom(steps, kind).plateaus, 0u);
    }
  }

  std::mt19937 random{2};
  std::unique_ptr<ExtremumMarks> marks = std::make_unique<ExtremumMarks>();
};

// From long to short, so that the marks before would show where they are not wiped.
TEST_F(ExtremumMarksTest, EveryLengthAroundTheEdgesOfTheWords) {
  for (const kernel::Window window : kTriedWindows)
    for (std::size_t length = 3 * kernel::kSteps + window.length + 3; length-- != 0;)
      ASSERT_NO_FATAL_FAILURE(check(madeUpSamples(random, length, length % 2 ? 4 : 60), window));
}

TEST_F(ExtremumMarksTest, MoreSamplesThanTheMarksHold) {
  check(madeUpSamples(random, ExtremumMarks::kMostSteps + 200, 60), {5, 2});
}

}  // namespace
