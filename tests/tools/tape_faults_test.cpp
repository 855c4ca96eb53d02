// The faults a recording meets after the sound is made: frames lost or played twice on the
// way to the file, a take stopped early, and the echoes of print-through.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/frame_splices.h"
#include "tools/recording.h"
#include "tools/tape_frame.h"

namespace tapegen {
void PrintTo(const Piece& p, std::ostream* os) { *os << "[" << p.from << ", " << p.to << ")"; }
}  // namespace tapegen

namespace {

using Bytes = std::vector<std::uint8_t>;
using tapegen::Piece;
using tapegen::Recording;
using tapegen::Splice;
using tapegen::Splices;

std::vector<Bytes> twoFiles() {
  Bytes first, second;
  for (int i = 0; i < 40; ++i) first.push_back(static_cast<std::uint8_t>(i * 37 + 5));
  for (int i = 0; i < 10; ++i) second.push_back(static_cast<std::uint8_t>(i * 91 + 2));
  return {tapegen::frameBits(tapegen::makeFrame(first, 4)),
          tapegen::frameBits(tapegen::makeFrame(second, 4))};
}

// --- Where the frames of the file come from -----------------------------------------------

struct PlanCase {
  const char* name;
  Splices splices;
  std::vector<Piece> plan;  // of 1000 frames at 1000 Hz
};
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class SplicePlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(SplicePlan, PutsTheFramesInTheOrderTheFileHasThem) {
  EXPECT_EQ(tapegen::splicePlan(GetParam().splices, 1000, 1000), GetParam().plan);
}

// A few splices, and where the take stops (never, unless given).
Splices splices(std::vector<Splice> list, double stopAt = -1) {
  Splices all;
  all.splices = std::move(list);
  all.stopAt = stopAt;
  return all;
}
Splice lost(double at, double ms) { return {at, ms, false}; }
Splice twice(double at, double ms) { return {at, ms, true}; }

std::vector<PlanCase> planCases() {
  return {
      {"None", splices({}), {{0, 1000}}},
      {"Lost", splices({lost(0.2, 30)}), {{0, 200}, {230, 1000}}},
      {"PlayedTwice", splices({twice(0.2, 30)}), {{0, 230}, {200, 1000}}},
      {"StoppedEarly", splices({}, 0.5), {{0, 500}}},
      {"StoppedAtOnce", splices({}, 0), {}},
      {"StoppedAfterTheEnd", splices({}, 2), {{0, 1000}}},
      // Splices are taken in the order of their time, whatever the order given.
      {"SeveralStoppedInTheCopy",
       splices({lost(0.6, 10), twice(0.1, 50)}, 0.2),
       {{0, 150}, {100, 150}}},
      {"SeveralThenStopped",
       splices({lost(0.6, 10), twice(0.1, 50)}, 0.9),
       {{0, 150}, {100, 600}, {610, 860}}},
      {"LostAtTheStart", splices({lost(0, 100)}), {{100, 1000}}},
      {"LostPastTheEnd", splices({lost(0.95, 100)}), {{0, 950}}},
      {"TwicePastTheEnd", splices({twice(0.95, 100)}), {{0, 1000}, {950, 1000}}},
      {"BeyondTheRecording", splices({lost(5, 100), twice(6, 100)}), {{0, 1000}}},
  };
}

INSTANTIATE_TEST_SUITE_P(Splices, SplicePlan, ::testing::ValuesIn(planCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplicePlans, RefuseSplicesThatOverlap) {
  EXPECT_THROW(tapegen::splicePlan(splices({lost(1, 500), twice(1.4, 10)}), 0, 22050),
               std::invalid_argument);
  EXPECT_NO_THROW(tapegen::splicePlan(splices({lost(1, 500), twice(1.5, 10)}), 0, 22050));
}

// --- The recording, spliced ----------------------------------------------------------------

struct SpliceCase {
  const char* name;
  Splices splices;
  bool stereo;
};
void PrintTo(const SpliceCase& c, std::ostream* os) { *os << c.name; }

class SplicedRecording : public ::testing::TestWithParam<SpliceCase> {};

// The frames are those of the recording made without the splices, in the plan's order:
// the hiss and the hum go on through a lost stretch as the card made them.
TEST_P(SplicedRecording, HoldsTheFramesAsMadeInThePlansOrder) {
  const SpliceCase& c = GetParam();
  Recording r;
  r.tape.noise = 1.5;
  r.hum.level = 2;
  r.leadIn = 0.1;
  if (c.stereo) r.channels = {.layout = tapegen::Layout::Both, .rightDelay = 3};
  const tapegen::Sound made = tapegen::record(twoFiles(), r);
  r.splices = c.splices;
  const tapegen::Sound spliced = tapegen::record(twoFiles(), r);

  const auto channels = static_cast<std::size_t>(made.channels);
  std::vector<double> expected;
  std::vector<Piece> plan = tapegen::splicePlan(c.splices, made.frames(), r.rate);
  for (const Piece& piece : plan)
    expected.insert(expected.end(),
                    made.samples.begin() + static_cast<std::ptrdiff_t>(piece.from * channels),
                    made.samples.begin() + static_cast<std::ptrdiff_t>(piece.to * channels));
  ASSERT_EQ(spliced.samples.size(), expected.size());
  EXPECT_TRUE(spliced.samples == expected);

  // Each bit is found where its frame went: its first copy, or the frame after a loss.
  for (std::size_t file = 0; file < made.bitSamples.size(); ++file)
    for (std::size_t bit = 0; bit < made.bitSamples[file].size(); ++bit) {
      const auto at = static_cast<std::size_t>(made.bitSamples[file][bit]);
      std::size_t place = 0;
      for (const Piece& piece : plan) {
        if (at < piece.to) {
          place += at > piece.from ? at - piece.from : 0;
          break;
        }
        place += piece.to - piece.from;
      }
      ASSERT_EQ(static_cast<std::size_t>(spliced.bitSamples[file][bit]), place)
          << "file " << file << " bit " << bit;
    }
}

std::vector<SpliceCase> spliceCases() {
  return {
      {"Lost", splices({lost(0.3, 7)}), false},
      {"PlayedTwice", splices({twice(0.3, 7)}), true},
      {"StoppedInTheFirstFile", splices({}, 0.25), false},
      {"ManyAndStopped", splices({twice(0.2, 1), lost(0.25, 30), twice(1.4, 20)}, 1.5), true},
  };
}

INSTANTIATE_TEST_SUITE_P(Splices, SplicedRecording, ::testing::ValuesIn(spliceCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Print-through -------------------------------------------------------------------------

// On a clean recording the echoes are the signal itself, DB lower, one offset early and
// one late; the recording goes on for an offset more, and the bits stay where they were.
TEST(PrintThrough, AddsTheSignalOneOffsetEarlyAndOneLateAtItsLevel) {
  for (const bool square : {false, true}) {
    Recording r;
    r.tape.edgesAtTurns = square;
    r.leadIn = 2;
    r.gap = 0.5;
    r.leadOut = 0.5;  // the whole wave, up to its last sample
    const tapegen::Sound clean = tapegen::record(twoFiles(), r);
    r.printThrough = {-35, 1.5};
    const tapegen::Sound printed = tapegen::record(twoFiles(), r);
    const std::size_t offset = 33075;
    ASSERT_EQ(printed.frames(), clean.frames() + offset);
    EXPECT_EQ(printed.bitSamples, clean.bitSamples);
    const double gain = std::pow(10.0, -35.0 / 20);
    const auto at = [&](std::size_t n, std::ptrdiff_t shift) {
      const auto m = static_cast<std::ptrdiff_t>(n) + shift;
      return m < 0 || m >= static_cast<std::ptrdiff_t>(clean.frames())
                 ? 0.0
                 : clean.samples[static_cast<std::size_t>(m)];
    };
    double largest = 0;
    for (std::size_t n = 0; n < printed.frames(); ++n) {
      const double echo = gain * (at(n, offset) + at(n, -static_cast<std::ptrdiff_t>(offset)));
      ASSERT_NEAR(printed.samples[n], at(n, 0) + echo, 1e-9) << "square " << square << " at " << n;
      largest = std::max(largest, std::abs(echo));
    }
    EXPECT_NEAR(largest, 100 * gain, 0.5) << "the echoes are there";
  }
}

}  // namespace
