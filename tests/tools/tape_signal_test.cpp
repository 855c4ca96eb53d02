/*
 * Checks the rendering of bits into 8-bit tape samples, from the framing of a file down to the WAV
 * bytes around it. Several tests build bits with makeFrame and frameBits, render them with
 * renderSignal and then judge the samples, either through the turning points that turnsOf finds or
 * through their extremes and averages. Expected positions rest on the default half-cell of 12
 * samples unless a test sets another: bit i turns at sample 24 * i + 6, a minimum for 0 and a
 * maximum for 1.
 */
#include "tools/tape_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tools/tape_frame.h"
#include "tools/wave_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A turning point as a listener finds it: a plateau above (or below) both neighbours.
struct SeenTurn {
  std::int32_t at;  // first sample of the plateau
  bool maximum;
  std::uint8_t value;
  bool operator==(const SeenTurn&) const = default;
};

// Takes a run of equal samples as one point and compares it with the samples on both sides; a flat
// stretch on a slope has one neighbour above and one below and is dropped. The first sample and a
// run that reaches the end lack a neighbour on one side, so they never count as turns.
std::vector<SeenTurn> turnsOf(const Bytes& samples) {
  std::vector<SeenTurn> turns;
  std::size_t i = 1;
  while (i + 1 < samples.size()) {
    std::size_t end = i;
    while (end + 1 < samples.size() && samples[end + 1] == samples[i]) ++end;
    if (end + 1 >= samples.size()) break;
    const int before = samples[i - 1], here = samples[i], after = samples[end + 1];
    if ((here > before && here > after) || (here < before && here < after))
      turns.push_back({static_cast<std::int32_t>(i), here > before, samples[i]});
    i = end + 1;
  }
  return turns;
}

TEST(TapeFrame, LeaderThenSyncHeaderAndFileEachMostSignificantBitFirst) {
  tapegen::Frame frame;
  frame.leaderBits = 3;
  frame.sync = 0xE6;
  frame.header = {0x01};
  frame.payload = {0x80, 0x5A};
  EXPECT_EQ(tapegen::frameBits(frame), (Bytes{0, 0, 0,                 // leader
                                              1, 1, 1, 0, 0, 1, 1, 0,  // sync
                                              0, 0, 0, 0, 0, 0, 0, 1,  // header
                                              1, 0, 0, 0, 0, 0, 0, 0,  // file
                                              0, 1, 0, 1, 1, 0, 1, 0}));
  EXPECT_EQ(tapegen::makeFrame({7}, 5).header, Bytes(5, 0));
}

TEST(TapeSignal, CleanWaveTurnsWhereTheBitsSay) {
  const Bytes bits = {0, 0, 1, 0, 1, 1, 1, 0};
  const tapegen::Signal signal = tapegen::renderSignal(bits, {});
  // Half-cells of 12 samples; the first bit lies a quarter cell into the recording.
  EXPECT_EQ(signal.bitSamples, (std::vector<std::int32_t>{6, 30, 54, 78, 102, 126, 150, 174}));
  // Equal neighbours need an extra turn at the boundary between them, 12 samples after the bit;
  // differing neighbours swing straight across in 24. So 0, 0 gives turns at 6, 18 and 30, while
  // the following 0, 1 goes from 30 to 54 with nothing between.
  const std::vector<SeenTurn> expected = {
      {6, false, 28},   {18, true, 228},  {30, false, 28},   // 0, boundary, 0
      {54, true, 228},  {78, false, 28},  {102, true, 228},  // long: 1, 0, 1
      {114, false, 28}, {126, true, 228}, {138, false, 28},  // boundary, 1, boundary
      {150, true, 228}, {174, false, 28},                    // 1, long: 0
      {186, true, 228}};                                     // the closing turn
  EXPECT_EQ(turnsOf(signal.samples), expected);
  // The recording begins at the middle level and ends on the slope after the closing turn.
  EXPECT_EQ(signal.samples.front(), 128);
  EXPECT_EQ(signal.samples.size(), 198u);
  EXPECT_LT(signal.samples.back(), signal.samples[signal.samples.size() - 2]);
}

TEST(TapeSignal, HalfCellSetsTheSpeedAlsoBetweenSamples) {
  tapegen::Frame frame = tapegen::makeFrame(Bytes(200, 0x5C), 0);
  const Bytes bits = tapegen::frameBits(frame);
  tapegen::Tape tape;
  tape.halfCell = 11.3;
  const tapegen::Signal signal = tapegen::renderSignal(bits, tape);
  const std::vector<SeenTurn> seen = turnsOf(signal.samples);
  ASSERT_EQ(signal.bitSamples.size(), bits.size());
  // 97 is one more than a multiple of 8, so successive checks land on successive bit positions
  // within a byte.
  for (std::size_t i = 0; i < bits.size(); i += 97) {
    // Bit 0 is expected at 11.3 - 5.65 = 5.65 and bit 97 at 2197.85; the reported sample may
    // differ by rounding alone, so the error must not add up along the recording.
    EXPECT_NEAR(signal.bitSamples[i], 11.3 * (2.0 * i + 1) - 5.65, 0.5) << "bit " << i;
    // The turn a listener finds lies on the bit's sample or beside it, and has its kind.
    auto turn = std::find_if(seen.begin(), seen.end(), [&](const SeenTurn& t) {
      return std::abs(t.at - signal.bitSamples[i]) <= 1;
    });
    ASSERT_NE(turn, seen.end()) << "bit " << i;
    EXPECT_EQ(turn->maximum, bits[i] == 1) << "bit " << i;
  }
}

TEST(TapeSignal, JitterMovesTurnsWithinItsBoundAndFollowsTheSeed) {
  const Bytes bits = tapegen::frameBits(tapegen::makeFrame(Bytes(100, 0xA7), 0));
  tapegen::Tape tape;
  tape.jitter = 2.0;
  const tapegen::Signal signal = tapegen::renderSignal(bits, tape);
  int moved = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const auto nominal = static_cast<std::int32_t>(24 * i + 6);
    EXPECT_LE(std::abs(signal.bitSamples[i] - nominal), 2) << "bit " << i;
    moved += signal.bitSamples[i] != nominal;
  }
  // Without this a renderer that ignored the jitter would pass the bound above.
  EXPECT_GT(moved, static_cast<int>(bits.size()) / 2);
  EXPECT_EQ(tapegen::renderSignal(bits, tape).samples, signal.samples);
  tape.seed = 2;
  EXPECT_NE(tapegen::renderSignal(bits, tape).samples, signal.samples);
}

TEST(TapeSignal, HissHasTheGivenSpreadAndFollowsTheSeed) {
  const Bytes bits = tapegen::frameBits(tapegen::makeFrame(Bytes(300, 0x3C), 0));
  tapegen::Tape tape;
  tape.amplitude = 60;  // room for the hiss inside the 8-bit range
  const Bytes clean = tapegen::renderSignal(bits, tape).samples;
  tape.noise = 3.0;
  const Bytes noisy = tapegen::renderSignal(bits, tape).samples;
  ASSERT_EQ(noisy.size(), clean.size());
  double sum = 0, squares = 0;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    const double d = noisy[i] - clean[i];
    sum += d;
    squares += d * d;
  }
  const double n = static_cast<double>(clean.size());
  EXPECT_NEAR(sum / n, 0.0, 0.1);
  // The spread is the root of the mean square less the squared mean; rounding both renderings to
  // whole steps widens it slightly, which the tolerance allows.
  EXPECT_NEAR(std::sqrt(squares / n - (sum / n) * (sum / n)), 3.0, 0.15);
  EXPECT_EQ(tapegen::renderSignal(bits, tape).samples, noisy);
  tape.seed = 7;
  EXPECT_NE(tapegen::renderSignal(bits, tape).samples, noisy);
}

// Levels are steps around the middle of 128, and a clip of 0 means none. Drifting reaches 50 + 20
// = 70 either way, so 58 to 198; with a clip of 40 the same sum is cut to 88 to 168, which shows
// that the clip acts on wave and drift together.
struct LevelCase {
  const char* name;
  double amplitude, clip, drift;
  int lowest, highest;
};

class TapeLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(TapeLevels, SamplesStayWithinTheLevels) {
  const LevelCase& c = GetParam();
  // The payload alone lasts 480 bits of 24 samples, over eleven drift periods, so wave peaks meet
  // the extremes of the drift.
  const tapegen::Tape tape{
      .amplitude = c.amplitude, .drift = c.drift, .driftPeriod = 1000, .clip = c.clip};
  const Bytes samples =
      tapegen::renderSignal(tapegen::frameBits(tapegen::makeFrame(Bytes(60, 0x55), 0)), tape)
          .samples;
  EXPECT_EQ(*std::min_element(samples.begin(), samples.end()), c.lowest);
  EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), c.highest);
}

INSTANTIATE_TEST_SUITE_P(Tape, TapeLevels,
                         ::testing::Values(LevelCase{"Quiet", 40, 0, 0, 88, 168},
                                           LevelCase{"Clipped", 100, 30, 0, 98, 158},
                                           LevelCase{"Overloaded", 200, 0, 0, 0, 255},
                                           LevelCase{"Drifting", 50, 0, 20, 58, 198},
                                           LevelCase{"DriftingAndClipped", 50, 40, 20, 88, 168}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TapeSignal, DriftMovesTheMiddleSlowly) {
  tapegen::Tape tape;
  tape.drift = 20;
  tape.driftPeriod = 4800;  // 100 cells
  const Bytes samples =
      tapegen::renderSignal(tapegen::frameBits(tapegen::makeFrame(Bytes(30, 0x00), 0)), tape)
          .samples;
  // Over a whole cell the wave itself averages to the middle: what is left is the drift.
  auto middleNear = [&](double t) {
    const auto first = static_cast<std::size_t>(t - 6 - 12);
    double sum = 0;
    for (std::size_t i = first; i < first + 24; ++i) sum += samples[i];
    return sum / 24;
  };
  EXPECT_NEAR(middleNear(1200), 148.0, 1.0);  // a quarter of the wander: 20 above
  EXPECT_NEAR(middleNear(2400), 128.0, 1.0);
  EXPECT_NEAR(middleNear(3600), 108.0, 1.0);
}

TEST(WaveFile, EightBitMonoWithTheUsualHeaderAndPadding) {
  // The RIFF size counts the pad byte, 36 + 3 + 1 = 40, but the data size stays 3. The pad is
  // 0x80, the middle level of 8-bit sound. The rate 22050 is 0x5622, stored low byte first.
  const Bytes file = tapegen::waveFile({1, 2, 3}, 22050);
  const Bytes expected = {'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W', 'A', 'V', 'E',
                          'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                          0x22, 0x56, 0,   0,   0x22, 0x56, 0, 0, 1,   0,   8,   0,
                          'd',  'a',  't', 'a', 3,    0,    0, 0, 1,   2,   3,   0x80};
  EXPECT_EQ(file, expected);
  // Even data needs no pad: 44 + 2 = 46.
  EXPECT_EQ(tapegen::waveFile({1, 2}, 8000).size(), 46u);
}

}  // namespace
