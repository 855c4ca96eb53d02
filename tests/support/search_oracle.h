// The extremum search and the bit recovery held against their definition. The program goes
// from mark to mark; the oracle here takes one candidate at a time, as the search is defined:
// every candidate asks the keyboard, reads its three samples, goes back to its plateau and is
// judged there. A run over the same recording, with the same settings and the same keys
// typed, must leave the same trace with either.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/test_platform.h"

namespace oracle {

// Searches in turn, each leaving its step in the trace, or the whole bit recovery.
enum class Run { MaximumFirst, MinimumFirst, BitRecovery };

// How a run of searches meets a recording.
struct SearchCase {
  std::int16_t N = 17;
  std::int16_t MIN = 6;
  std::int16_t GL = 5;
  std::int16_t GLOBAL = 2;
  std::int16_t SYNC = 0;
  std::uint32_t questionsPerLook = 1;  // the poll looks at every this many questions
  Run run = Run::MaximumFirst;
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

// Where the end of the run left the stream, the accepted extremum and the byte assembler. The
// rest of the decoder's state is nobody's to read after the end of the run.
struct EndState {
  std::int32_t position;
  std::int32_t lastTransition;
  std::int32_t byteCount;
  std::int16_t bitCount;
  std::uint8_t shiftRegister;
  bool operator==(const EndState&) const = default;
};

// What a run left: the decoder after each search and at the end, and everything that passed
// through the platform.
struct SearchTrace {
  std::vector<SearchStep> steps;
  EndState end{};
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

}  // namespace oracle
