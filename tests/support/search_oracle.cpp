#include "support/search_oracle.h"

#include "app/program_state.h"
#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "decoder/extremum_search.h"
#include "decoder/sample_stream.h"
#include "platform/position.h"
#include "platform/run_end.h"

namespace oracle {

namespace {

// One candidate at a time: asks the keyboard, reads a, b and c, goes back to b's plateau,
// tests the shape, counts the window, and accepts or goes on from the plateau.
template <bool kMaximum>
void search() {
  for (;;) {
    pollKeys();
    if (isJumpCommand(lastKey)) sampleStream.seek(lastTransition);
    if (lastKey == kJumpKey) return;
    const int a = sampleStream.readSample();
    const int b = sampleStream.skipEqual(a);
    candidatePos = wrappingSub(sampleStream.tell(), 1);
    const int c = sampleStream.skipEqual(b);
    sampleStream.seek(candidatePos);
    if (kMaximum ? a > b || b < c : a < b || b > c) continue;
    sampleStream.skipEqual(b);
    std::int16_t beyond = 0;
    for (auto rounds = static_cast<std::uint16_t>(settings.GL); rounds != 0; --rounds) {
      const int sample = sampleStream.readSample();
      if (kMaximum ? sample > b : sample < b) beyond = static_cast<std::int16_t>(beyond + 1);
    }
    sampleStream.seek(candidatePos);
    if (beyond >= settings.GLOBAL) continue;
    classifyInterval();
    sampleStream.seek(settings.MIN > 0 ? wrappingAdd(candidatePos, settings.MIN) : candidatePos);
    return;
  }
}

}  // namespace

void oracleFindMax() { search<true>(); }
void oracleFindMin() { search<false>(); }

void PrintTo(const SearchStep& step, std::ostream* os) {
  *os << "{candidatePos " << step.candidatePos << ", lastTransition " << step.lastTransition
      << ", longInterval " << step.longInterval << ", position " << step.position << ", lastKey "
      << step.lastKey << ", untilLook " << step.untilLook << "}";
}

SearchTrace traceSearches(const SearchCase& searchCase, const std::string& recording,
                          bool useOracle) {
  platform::Platform* const before = platform::detail::installed;
  platform::TestPlatform io;
  platform::install(io);
  resetProgramState();
  settings.N = searchCase.N;
  settings.MIN = searchCase.MIN;
  settings.GL = searchCase.GL;
  settings.GLOBAL = searchCase.GLOBAL;
  const std::uint32_t questionsPerLook = pollCountdown.questionsPerLook;
  pollCountdown.questionsPerLook = searchCase.questionsPerLook;
  for (const platform::ScriptedKey& key : searchCase.keys)
    io.pressKey(key.code, key.atMs, key.afterQueries);
  io.setInput(searchCase.input);

  SearchTrace trace;
  if (sampleStream.open(recording)) {
    lastTransition = wrappingSub(0, settings.MIN);
    bool maximum = searchCase.maximumFirst;
    try {
      for (;;) {
        if (useOracle)
          maximum ? oracleFindMax() : oracleFindMin();
        else
          maximum ? findMax() : findMin();
        trace.steps.push_back({candidatePos, lastTransition, longInterval, sampleStream.tell(),
                               lastKey, pollCountdown.untilLook});
        // After the jump of a lower-case g the decoder looks for a minimum, as after a 1.
        maximum = lastKey == kJumpKey ? false : !maximum;
      }
    } catch (const platform::RunEnd&) {
      trace.ended = true;
      trace.endPosition = sampleStream.tell();
      trace.endLastTransition = lastTransition;
      trace.endLongInterval = longInterval;
    }
  }
  trace.events = io.events;
  trace.keyQueries = io.keyQueries;
  pollCountdown.questionsPerLook = questionsPerLook;
  resetProgramState();
  platform::detail::installed = before;
  return trace;
}

}  // namespace oracle
