#include "decoder/bit_recovery.h"

#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "console/sound.h"
#include "decoder/extremum_search.h"
#include "decoder/sample_stream.h"
#include "output/byte_assembler.h"
#include "platform/platform.h"
#include "platform/run_end.h"

namespace {

// What an interval means in a state: the alert it raises (or nullptr), the bits the
// extremum carries (one or none) and their value, and the next state.
struct Outcome {
  const char* alert;  // a long interval where a short one was due
  std::uint8_t bits;
  std::int16_t bit;
  BitState next;
};

// One row per state: what it searches, and what a short and a long interval then mean.
struct StateStep {
  const char* trace;  // written on entering the state in debug mode, or nullptr
  Extremum search;
  Outcome after[2];  // after a short interval, after a long one
};

constexpr StateStep kSteps[] = {
    // WaitZero: a minimum carries a 0.
    {"\nЖдем нуль...",
     Extremum::Minimum,
     {{nullptr, 1, 0, BitState::AfterZero},
      {"Ошибка Длинный период при поиске начала Minimum", 1, 0, BitState::AfterZero}}},
    // AfterZero: after a long interval the maximum carries a 1; a short one is a boundary.
    {nullptr,
     Extremum::Maximum,
     {{nullptr, 0, 0, BitState::WaitZero}, {nullptr, 1, 1, BitState::AfterOne}}},
    // WaitOne: a maximum carries a 1.
    {"\nЖдем единицу...",
     Extremum::Maximum,
     {{nullptr, 1, 1, BitState::AfterOne},
      {"Ошибка Длинный период при поиске начала Maximum", 1, 1, BitState::AfterOne}}},
    // AfterOne: after a long interval the minimum carries a 0; a short one is a boundary.
    {nullptr,
     Extremum::Minimum,
     {{nullptr, 0, 0, BitState::WaitOne}, {nullptr, 1, 0, BitState::AfterZero}}},
};

// One state's step. Which state follows, and whether a bit comes with it, is the signal's
// to say, where a processor cannot foresee it: the outcome is looked up, not branched to.
// The searches alternate, a minimum and a maximum, as a processor foresees well.
[[gnu::always_inline]] inline BitState step(BitState state) {
  const StateStep& row = kSteps[static_cast<int>(state)];
  if (settings.DEBUG != 0 && row.trace != nullptr) {
    platform::out(row.trace);
    platform::outLineEnd();
  }
  if (row.search == Extremum::Maximum)
    findExtremum<Extremum::Maximum>();
  else
    findExtremum<Extremum::Minimum>();
  // The jump command (lower-case g) resumes decoding as after a 1 bit.
  if (lastKey == kJumpKey) return BitState::AfterOne;
  const Outcome& outcome = row.after[longInterval ? 1 : 0];
  if (outcome.alert != nullptr) [[unlikely]]
    longPeriodAlert(outcome.alert);
  pushBits(outcome.bits, outcome.bit);
  return outcome.next;
}

}  // namespace

void runBitRecovery() {
  BitState state = BitState::WaitZero;
  for (;;) state = step(state);
}

BitState stepBitRecovery(BitState state) { return step(state); }

void longPeriodAlert(std::string_view message) {
  if (byteCount == 0) return;
  platform::console("\r\n");
  platform::console(message);
  platform::consolePrintf("\r\nПо адресу %x(H)", static_cast<unsigned>(sampleStream.tell()));
  alertTone(100, 300);
  platform::console(" Продолжить...");
  if (platform::current().readKey() == platform::kKeyEsc) platform::endRun();
  platform::console("\r\n");
}
