#include "support/search_oracle.h"

#include "app/program_state.h"
#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "decoder/bit_recovery.h"
#include "decoder/extremum_search.h"
#include "decoder/sample_stream.h"
#include "output/byte_assembler.h"
#include "output/translation_table.h"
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

// The bit recovery as it is defined: four states, one bit at a time.
[[noreturn]] void recoverBits() {
  using enum BitState;
  for (BitState state = WaitZero;;) {
    const bool maximum = state == AfterZero || state == WaitOne;
    maximum ? search<true>() : search<false>();
    if (lastKey == kJumpKey) {
      state = AfterOne;
    } else if (state == AfterZero && !longInterval) {
      state = WaitZero;
    } else if (state == AfterOne && !longInterval) {
      state = WaitOne;
    } else {
      if (state == WaitZero && longInterval)
        longPeriodAlert("Ошибка Длинный период при поиске начала Minimum");
      if (state == WaitOne && longInterval)
        longPeriodAlert("Ошибка Длинный период при поиске начала Maximum");
      pushBitInFull(maximum ? 1 : 0);
      state = maximum ? AfterOne : AfterZero;
    }
  }
}

// Searches for a maximum and a minimum in turn until the run ends.
[[noreturn]] void searchInTurn(bool maximum, bool useOracle, std::vector<SearchStep>& steps) {
  for (;;) {
    if (useOracle)
      maximum ? search<true>() : search<false>();
    else
      maximum ? findMax() : findMin();
    steps.push_back({candidatePos, lastTransition, longInterval, sampleStream.tell(), lastKey,
                     pollCountdown.untilLook});
    // After the jump of a lower-case g the decoder looks for a minimum, as after a 1.
    maximum = lastKey == kJumpKey ? false : !maximum;
  }
}

}  // namespace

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
  settings.SYNC = searchCase.SYNC;
  settings.SKIP = 1;
  settings.BINARY = 1;  // the log shows every byte, and the position of every sixteenth
  buildTranslationTable();
  const std::uint32_t questionsPerLook = pollCountdown.questionsPerLook;
  pollCountdown.questionsPerLook = searchCase.questionsPerLook;
  for (const platform::ScriptedKey& key : searchCase.keys)
    io.pressKey(key.code, key.atMs, key.afterQueries);
  io.setInput(searchCase.input);

  SearchTrace trace;
  if (sampleStream.open(recording)) {
    lastTransition = wrappingSub(0, settings.MIN);
    try {
      if (searchCase.run != Run::BitRecovery)
        searchInTurn(searchCase.run == Run::MaximumFirst, useOracle, trace.steps);
      useOracle ? recoverBits() : runBitRecovery();
    } catch (const platform::RunEnd&) {
      trace.end = {sampleStream.tell(), lastTransition, byteCount, bitCount, shiftRegister};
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
