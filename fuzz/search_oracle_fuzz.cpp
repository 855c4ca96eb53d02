// The program's search against the search as it is defined, one candidate at a time
// (tests/support/search_oracle.h), on an arbitrary recording: both must leave the same
// trace. The first bytes of an input choose the settings, how often the keyboard poll
// looks, which search comes first (or the whole bit recovery, in sync or not) and a few keys typed
// on the way; the rest is the recording.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "support/search_oracle.h"

namespace {

constexpr std::size_t kHeader = 11;

// Keys that are no command, switch the log, pause, jump with either g, and end the run.
constexpr std::uint16_t kKeys[] = {0x2D78, 0x1970, 0x1F73, 0x2247, 0x2267, 0x011B};
constexpr std::uint32_t kLooks[] = {1, 2, 3, 5, 16, 64, 255, 256};

std::int16_t signedByte(std::uint8_t byte) { return static_cast<std::int8_t>(byte); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile recording("recording");
  if (size < kHeader) return 0;
  oracle::SearchCase c;
  c.N = signedByte(data[0]);
  c.MIN = signedByte(data[1]);
  c.GL = static_cast<std::int16_t>(data[2]);  // on both sides of the longest that is marked
  c.GLOBAL = signedByte(data[3]);
  c.questionsPerLook = kLooks[data[4] % 8];
  c.run = (data[4] & 0x80) != 0 ? oracle::Run::MaximumFirst : oracle::Run::MinimumFirst;
  if ((data[4] & 0x40) != 0) c.run = oracle::Run::BitRecovery;
  c.SYNC = (data[4] & 0x20) != 0;
  for (std::size_t k = 5; k < 8; ++k)
    if (data[k] != 0) c.keys.push_back({kKeys[data[k] % 6], 0, data[k] / 6 + 1});
  c.input = std::to_string(data[8] | data[9] << 8) + "\n" + std::to_string(data[10]) + "\n";
  recording.assign(data + kHeader, size - kHeader);

  const oracle::SearchTrace expected = oracle::traceSearches(c, recording.name(), true);
  const oracle::SearchTrace walked = oracle::traceSearches(c, recording.name(), false);
  if (!(walked == expected)) {
    std::fprintf(stderr, "the search and its definition part: %zu and %zu searches, %s\n",
                 walked.steps.size(), expected.steps.size(),
                 walked.steps == expected.steps ? "other traces differ" : "steps differ");
    std::abort();
  }
  return 0;
}
