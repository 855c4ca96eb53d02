// Where the wave jumps: steps that the sound card makes are found, and the tape's own wave,
// clicks and single bad samples are not taken for them.
#include "prep/wave/breaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using prep::findBreaks;
using prep::WaveBreak;

constexpr double kHalfCell = 12.0;
constexpr std::size_t kLength = 12000, kAt = 6000;

// The tape's tone at a bit's two frequencies, as a deck passes it, with hiss 34 dB down or as
// loud as given.
std::vector<float> tape(double loudness = 0.02) {
  std::mt19937 random(3);
  std::normal_distribution<double> hiss(0.0, loudness);
  std::vector<float> frames;
  double phase = 0.0;
  for (std::size_t i = 0; i < kLength; ++i) {
    const bool one = (i / 48) % 3 == 1;
    phase += std::numbers::pi / (one ? kHalfCell : 2 * kHalfCell);
    frames.push_back(static_cast<float>(std::sin(phase) + hiss(random)));
  }
  return frames;
}

TEST(Breaks, AreStepsOfTheWaveAndNoneOfItsOwnNorClicks) {
  // Hiss as loud as a join's jump, where some sample goes half as far the other way within a
  // cell of it.
  constexpr double kQuiet = 0.02, kLoud = 0.06;
  const auto click = [](std::vector<float>& f) {
    for (std::size_t i = kAt; i < kAt + 12; ++i) f[i] += 3.0f;
  };
  struct Case {
    std::string name;
    std::function<void(std::vector<float>&)> damage;
    bool found;
    double hiss = kQuiet;
  };
  const Case cases[] = {
      {"the tape alone", [](std::vector<float>&) {}, false},
      {"frames lost", [](std::vector<float>& f) { f.erase(f.begin() + kAt, f.begin() + kAt + 7); },
       true},
      {"frames played twice",
       [](std::vector<float>& f) {
         const std::vector<float> again(f.begin() + kAt - 17, f.begin() + kAt);
         f.insert(f.begin() + kAt, again.begin(), again.end());
       },
       true},
      {"a click", click, false},
      {"a sample lost to silence at the wave's peak",
       [](std::vector<float>& f) {
         *std::max_element(f.begin() + kAt, f.begin() + kAt + 48) = 0.0f;
       },
       false},
      {"frames lost under loud hiss",
       [](std::vector<float>& f) { f.erase(f.begin() + kAt, f.begin() + kAt + 7); }, true, kLoud},
      {"a click under loud hiss", click, false, kLoud},
  };
  for (const Case& c : cases) {
    std::vector<float> frames = tape(c.hiss);
    c.damage(frames);
    const std::vector<WaveBreak> breaks =
        findBreaks(frames, 1000, {1000, 1000 + std::ssize(frames)}, kHalfCell, 1.0);
    // Hiss alone makes a faint jump now and then, and loud hiss more often; never a sure one.
    std::vector<WaveBreak> near;
    for (const WaveBreak& jump : breaks) {
      if (std::abs(jump.at - static_cast<std::int64_t>(1000 + kAt)) <= 3) {
        near.push_back(jump);
        continue;
      }
      EXPECT_TRUE(jump.faint && c.hiss != kQuiet) << c.name << ": at " << jump.at;
    }
    ASSERT_EQ(near.size(), c.found ? 1u : 0u) << c.name;
    if (c.found) {
      EXPECT_EQ(near.front().faint, c.hiss != kQuiet) << c.name;
    }
  }
}

}  // namespace
