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

// A recording of `length` samples in pieces of several kinds.
Samples recording(Random& random, std::size_t length) {
  Samples samples;
  int level = uniform(random, 0, 255);
  auto put = [&samples](int value) {
    samples.push_back(static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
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
      default: {  // half waves of the tape signal, with hiss, clipped at the edges
        const int hiss = uniform(random, 0, 4);
        for (int turns = uniform(random, 1, 40); turns > 0; --turns) {
          const int target = uniform(random, -20, 275);
          const int span = uniform(random, 3, 40);
          for (int k = 1; k <= span; ++k)
            put(level + (target - level) * k / span + uniform(random, -hiss, hiss));
          level = std::clamp(target, 0, 255);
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

oracle::SearchCase searchCase(Random& random, std::size_t length) {
  oracle::SearchCase c;
  c.N = static_cast<std::int16_t>(uniform(random, 1, 60));
  c.MIN = static_cast<std::int16_t>(uniform(random, -3, 30));
  const int windows[] = {0, 1, 2, 5, 5, 5, 10, 15, 16, 17, 40};
  c.GL = static_cast<std::int16_t>(windows[uniform(random, 0, 10)]);
  c.GLOBAL = static_cast<std::int16_t>(uniform(random, -1, 6));
  const std::uint32_t looks[] = {1, 2, 3, 7, 64, 255, 256, 256, 5000};
  c.questionsPerLook = looks[uniform(random, 0, 8)];
  c.maximumFirst = uniform(random, 0, 1) != 0;
  for (int k = uniform(random, -4, 3); k > 0; --k)
    c.keys.push_back({kKeys[uniform(random, 0, 5)], 0, uniform(random, 1, 400)});
  for (int k = 0; k < 3; ++k)
    c.input += std::to_string(uniform(random, 0, static_cast<int>(length))) + "\n";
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
      writeFile("tape", recording(random, length));
      const oracle::SearchCase c = searchCase(random, length);
      SCOPED_TRACE("recording " + std::to_string(k) + " of seed " + std::to_string(seed));
      const oracle::SearchTrace expected = oracle::traceSearches(c, path("tape"), true);
      const oracle::SearchTrace walked = oracle::traceSearches(c, path("tape"), false);
      ASSERT_EQ(walked.steps, expected.steps);
      ASSERT_EQ(walked.ended, expected.ended);
      ASSERT_EQ(walked.endPosition, expected.endPosition);
      ASSERT_EQ(walked.endLastTransition, expected.endLastTransition);
      ASSERT_EQ(walked.endLongInterval, expected.endLongInterval);
      ASSERT_EQ(walked.events, expected.events);
      ASSERT_EQ(walked.keyQueries, expected.keyQueries);
    }
  }
};

TEST_F(SearchOracle, ShortRecordingsUnderEverySetting) { compare(1, 3000, 1, 3000); }

TEST_F(SearchOracle, RecordingsLongerThanTheBuffer) { compare(2, 12, 70000, 400000); }

}  // namespace
