// The search against its definition, one candidate at a time (support/search_oracle.h), on
// recordings made to try it: waves with hiss and clipping, slow ramps of many plateaus,
// silences, noise, and recordings longer than the stream's buffer, under every sort of
// setting, with the keyboard looked at now and then and keys typed on the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/program_test.h"
#include "support/search_oracle.h"

namespace {

using Samples = std::vector<std::uint8_t>;
using Random = std::mt19937;

int uniform(Random& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

// A recording of `length` samples in pieces of several kinds, its bits in cells of two
// `halfCell`.
Samples recording(Random& random, std::size_t length, int halfCell) {
  Samples samples;
  int level = uniform(random, 0, 255);
  auto put = [&samples](int value) {
    samples.push_back(static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
  };
  auto slopeTo = [&](int target, int span, int hiss) {
    for (int k = 1; k <= span; ++k)
      put(level + (target - level) * k / span + uniform(random, -hiss, hiss));
    level = std::clamp(target, 0, 255);
  };
  while (samples.size() < length) {
    switch (uniform(random, 0, 9)) {
      case 0:  // silence, or a clipped top
        for (int k = uniform(random, 1, 300); k > 0; --k) put(level);
        break;
      case 1: {  // a slow ramp: a plateau of a few samples per step
        const int step = uniform(random, 0, 1) != 0 ? 1 : -1;
        const int width = uniform(random, 1, 4);
        for (int k = uniform(random, 20, 400); k > 0; --k) {
          level = std::clamp(level + step, 0, 255);
          for (int w = 0; w < width; ++w) put(level);
        }
        break;
      }
      case 2:  // noise
        for (int k = uniform(random, 1, 200); k > 0; --k) put(uniform(random, 0, 255));
        break;
      case 3:
      case 4: {  // bits, with hiss: a long half wave, or two short ones
        const int hiss = uniform(random, 0, 4);
        for (int bits = uniform(random, 1, 200); bits > 0; --bits) {
          const int halves = uniform(random, 1, 2);
          for (int k = 0; k < halves; ++k)
            slopeTo(level < 128 ? 220 : 30, 2 * halfCell / halves, hiss);
        }
        break;
      }
      default: {  // half waves of any length, with hiss, clipped at the edges
        const int hiss = uniform(random, 0, 4);
        for (int turns = uniform(random, 1, 40); turns > 0; --turns) {
          const int target = uniform(random, -20, 275);
          slopeTo(target, uniform(random, 3, 40), hiss);
        }
        break;
      }
    }
  }
  samples.resize(length);
  return samples;
}

// Keys that are no command, switch the log, pause (the next key ends the pause), jump
// with either g, and end the run; Space would switch to debug mode, which takes the
// defined path itself.
constexpr std::uint16_t kKeys[] = {0x2D78, 0x1970, 0x1F73, 0x2247, 0x2267, 0x011B};

oracle::SearchCase searchCase(Random& random, std::size_t length, int halfCell) {
  oracle::SearchCase c;
  if (uniform(random, 0, 1) != 0) {  // the settings that read the bits
    c.N = static_cast<std::int16_t>(halfCell + uniform(random, 0, halfCell - 1));
    c.MIN = static_cast<std::int16_t>(uniform(random, 0, halfCell / 2));
  } else {
    c.N = static_cast<std::int16_t>(uniform(random, -2, 60));
    c.MIN = static_cast<std::int16_t>(uniform(random, -3, 30) * (random() % 8 == 0 ? 100 : 1));
    const std::int16_t windows[] = {0, 1, 2, 5, 5, 10, 17, 40, 126, 127, 300};
    c.GL = windows[uniform(random, 0, 10)];
    c.GLOBAL = static_cast<std::int16_t>(uniform(random, -1, 6) + uniform(random, 0, c.GL / 2));
  }
  c.SYNC = uniform(random, 0, 3) != 0;
  const std::uint32_t looks[] = {1, 2, 3, 7, 64, 255, 256, 256, 5000};
  c.questionsPerLook = looks[uniform(random, 0, 8)];
  using enum oracle::Run;
  const oracle::Run runs[] = {MaximumFirst, MinimumFirst, BitRecovery, BitRecovery};
  c.run = runs[uniform(random, 0, 3)];
  for (int k = uniform(random, -4, 3); k > 0; --k)
    c.keys.push_back({kKeys[uniform(random, 0, 5)], 0,
                      uniform(random, 1, 400 / std::min<int>(c.questionsPerLook, 40))});
  for (int k = 0; k < 3; ++k)
    c.input +=
        std::to_string(uniform(random, -static_cast<int>(length) / 10, static_cast<int>(length))) +
        "\n";
  return c;
}

class SearchOracle : public ProgramTest {
 protected:
  // Holds the program's search against the oracle on `count` recordings of `shortest` to
  // `longest` samples.
  void compare(std::uint32_t seed, int count, int shortest, int longest) {
    Random random(seed);
    for (int k = 0; k < count; ++k) {
      const auto length = static_cast<std::size_t>(uniform(random, shortest, longest));
      const int halfCell = uniform(random, 4, 40);
      writeFile("tape", recording(random, length, halfCell));
      const oracle::SearchCase c = searchCase(random, length, halfCell);
      SCOPED_TRACE("recording " + std::to_string(k) + " of seed " + std::to_string(seed));
      const oracle::SearchTrace expected = oracle::traceSearches(c, path("tape"), true);
      const oracle::SearchTrace walked = oracle::traceSearches(c, path("tape"), false);
      ASSERT_EQ(walked.steps, expected.steps);
      ASSERT_EQ(walked.end, expected.end);
      ASSERT_EQ(walked.events, expected.events);
      ASSERT_EQ(walked.keyQueries, expected.keyQueries);
    }
  }
};

TEST_F(SearchOracle, ShortRecordingsUnderEverySetting) { compare(1, 3000, 1, 3000); }

TEST_F(SearchOracle, RecordingsLongerThanTheBuffer) { compare(2, 40, 70000, 200000); }

}  // namespace
