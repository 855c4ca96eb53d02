// The extremum search held against its definition. The program's search walks whole slopes
// at once; the oracle here takes one candidate at a time, as the search is defined: every
// candidate asks the keyboard, reads its three samples, goes back to its plateau and is
// judged there. A run of searches over the same recording, with the same settings and the
// same keys typed, must leave the same trace with either.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/test_platform.h"

namespace oracle {

// How a run of searches meets a recording.
struct SearchCase {
  std::int16_t N = 17;
  std::int16_t MIN = 6;
  std::int16_t GL = 5;
  std::int16_t GLOBAL = 2;
  std::uint32_t questionsPerLook = 1;  // the poll looks at every this many questions
  bool maximumFirst = true;
  std::vector<platform::ScriptedKey> keys;  // typed during the run (not Space: normal mode)
  std::string input;                        // standard input, for the jump's position
};

// Where the search left the decoder after one search.
struct SearchStep {
  std::int32_t candidatePos;
  std::int32_t lastTransition;
  bool longInterval;
  std::int32_t position;  // of the stream
  std::int16_t lastKey;
  std::uint32_t untilLook;
  bool operator==(const SearchStep&) const = default;
};

// What a run of searches left: the decoder after each search, the state when the input
// ended (if it did), and everything that passed through the platform.
struct SearchTrace {
  std::vector<SearchStep> steps;
  bool ended = false;
  // The run ended: the stream and the accepted extremum then. The candidate reached in
  // the walk when the input runs out, the last key and the countdown are nobody's to read
  // after the end of the run, so they are left out.
  std::int32_t endPosition = 0;
  std::int32_t endLastTransition = 0;
  bool endLongInterval = false;
  std::vector<platform::Event> events;
  long keyQueries = 0;
  bool operator==(const SearchTrace&) const = default;
};

void PrintTo(const SearchStep& step, std::ostream* os);

// Runs the searches on the recording in the file `recording` (raw samples from offset 0),
// with the program's search or with the oracle, on a fresh test platform and fresh
// program state, which stay installed afterwards.
SearchTrace traceSearches(const SearchCase& searchCase, const std::string& recording,
                          bool useOracle);

// The oracle itself, in normal mode.
void oracleFindMax();
void oracleFindMin();

}  // namespace oracle
