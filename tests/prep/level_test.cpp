#include "prep/wave/level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "prep/stage_run.h"

namespace {

using namespace preptest;

constexpr double kHalfCell = 12.0;
constexpr std::size_t kQuiet = 660;  // 30 ms at 22050 Hz

prep::LevelSettings settings(double level) {
  prep::LevelSettings s;
  s.halfCell = kHalfCell;
  s.level = level;
  s.quietLength = kQuiet;
  s.quiet = 0.2 * level;
  return s;
}

TEST(Level, PeaksComeToAHundredStepsFromTheMiddle) {
  for (const bool envelope : {true, false}) {
    prep::LevelSettings s = settings(0.3);
    s.envelope = envelope;
    const std::vector<float> y = through(prep::makeLevel(s), cosine(20000, 24.0, 0.3));
    ASSERT_EQ(y.size(), 20000u);
    EXPECT_NEAR(peak(y, 2000, 18000), prep::kPeakLevel, 2.0) << envelope;
  }
}

// A leader with a dropout of 10 ms at -20 dB that falls and recovers over 2 ms.
std::vector<float> dropout(std::vector<float> x, std::size_t start) {
  const double length = 220, ramp = 44;
  for (std::size_t n = start; n < start + length + ramp; ++n) {
    const double into = std::min(n - start, start + static_cast<std::size_t>(length + ramp) - n);
    const double share = into >= ramp ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * into / ramp);
    x[n] = static_cast<float>(x[n] * std::pow(10.0, -20.0 * share / 20.0));
  }
  return x;
}

TEST(Level, EnvelopeRidesThroughADropoutAndKeepsEveryExtremum) {
  const std::vector<float> x = dropout(cosine(20000, 24.0, 0.3), 10000);
  const std::vector<float> followed = through(prep::makeLevel(settings(0.3)), x);
  // One gain for each half wave: every extremum stays where the recording has it.
  EXPECT_EQ(extrema(followed, 9000, 11000), extrema(x, 9000, 11000));
  EXPECT_GT(peak(followed, 10100, 10200), 0.8 * prep::kPeakLevel);
  EXPECT_LT(peak(followed, 9000, 11000), 1.2 * prep::kPeakLevel);
  // Each sample over the envelope, for a wave of edges: the level evens out as well.
  prep::LevelSettings each = settings(0.3);
  each.holdOverHalfWaves = false;
  const std::vector<float> even = through(prep::makeLevel(each), x);
  EXPECT_GT(peak(even, 10100, 10200), 0.8 * prep::kPeakLevel);
  EXPECT_LT(peak(even, 9000, 11000), 1.2 * prep::kPeakLevel);
  // One gain for the whole recording leaves the dropout a tenth as loud.
  prep::LevelSettings one = settings(0.3);
  one.envelope = false;
  const std::vector<float> flat = through(prep::makeLevel(one), x);
  EXPECT_LT(peak(flat, 10100, 10200), 0.15 * prep::kPeakLevel);
}

TEST(Level, OneGainForEachHalfWaveKeepsTheExtremaOfATape) {
  // Long and short intervals, as data has them, at a level that falls and rises again.
  std::vector<float> x(6000);
  double phase = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double halfCells = (i / 24) % 3 == 0 ? 2.0 : 1.0;
    phase += std::numbers::pi / (12.0 * halfCells);
    x[i] = static_cast<float>((0.2 + 0.15 * std::sin(static_cast<double>(i) / 700.0)) *
                              std::cos(phase));
  }
  const std::vector<float> y = through(prep::makeLevel(settings(0.3)), x);
  EXPECT_EQ(extrema(y, 1000, 5000), extrema(x, 1000, 5000));
  EXPECT_GT(peak(y, 1000, 5000), 0.95 * prep::kPeakLevel);
  EXPECT_LT(peak(y, 1000, 5000), 1.05 * prep::kPeakLevel);
}

TEST(Level, QuietStretchesOfThirtyMillisecondsAndTheNoiseBeforeTheTapeAreMuted) {
  std::vector<float> x = cosine(30000, 24.0, 0.3);
  std::mt19937 random(7);
  std::normal_distribution<float> hiss(0.0f, 0.003f);
  // Hiss alone for 40 ms, then for 10 ms: only the first is long enough to mute.
  for (std::size_t i = 10000; i < 10000 + 880; ++i) x[i] = hiss(random);
  for (std::size_t i = 20000; i < 20000 + 220; ++i) x[i] = hiss(random);
  prep::LevelSettings s = settings(0.3);
  s.muteBefore = 3000;
  const std::vector<float> y = through(prep::makeLevel(s), x);
  EXPECT_EQ(peak(y, 0, 3000), 0.0f);
  EXPECT_GT(peak(y, 3000, 3100), 50.0f);
  EXPECT_EQ(peak(y, 10030, 10850), 0.0f);
  EXPECT_GT(peak(y, 20050, 20170), 0.0f);
  s.mute = false;
  const std::vector<float> kept = through(prep::makeLevel(s), x);
  EXPECT_GT(peak(kept, 0, 3000), 50.0f);
  EXPECT_GT(peak(kept, 10030, 10850), 0.0f);
}

TEST(Level, TheBlocksLeaveNoTrace) {
  std::vector<float> x = dropout(cosine(9000, 31.0, 0.3), 1000);
  std::fill(x.begin() + 3000, x.begin() + 3000 + kQuiet + 120, 0.001f);
  std::fill(x.begin() + 5000, x.begin() + 8000, 0.001f);
  const std::vector<float> whole = through(prep::makeLevel(settings(0.3)), x, x.size());
  EXPECT_EQ(peak(whole, 3100, 3000 + kQuiet), 0.0f);
  for (const std::size_t block : {1, 37, 660, 2048})
    EXPECT_EQ(through(prep::makeLevel(settings(0.3)), x, block), whole) << block;
}

}  // namespace
