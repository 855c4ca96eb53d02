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

constexpr std::int16_t kNoBit = -1;

struct Outcome {
  std::int16_t bit;  // the bit taken, or kNoBit
  BitState next;
};

// One row per state: what it searches, and what a short and a long interval then mean.
struct StateStep {
  const char* trace;  // written on entering the state in debug mode, or nullptr
  void (*search)();
  Outcome onShort;
  Outcome onLong;
  const char* alert;  // a long interval where a short one was due, or nullptr
};

constexpr StateStep kSteps[] = {
    // WaitZero: a minimum carries a 0.
    {"\nЖдем нуль...",
     findMin,
     {0, BitState::AfterZero},
     {0, BitState::AfterZero},
     "Ошибка Длинный период при поиске начала Minimum"},
    // AfterZero: after a long interval the maximum carries a 1; a short one is a boundary.
    {nullptr, findMax, {kNoBit, BitState::WaitZero}, {1, BitState::AfterOne}, nullptr},
    // WaitOne: a maximum carries a 1.
    {"\nЖдем единицу...",
     findMax,
     {1, BitState::AfterOne},
     {1, BitState::AfterOne},
     "Ошибка Длинный период при поиске начала Maximum"},
    // AfterOne: after a long interval the minimum carries a 0; a short one is a boundary.
    {nullptr, findMin, {kNoBit, BitState::WaitOne}, {0, BitState::AfterZero}, nullptr},
};

}  // namespace

void runBitRecovery() {
  BitState state = BitState::WaitZero;
  for (;;) state = stepBitRecovery(state);
}

BitState stepBitRecovery(BitState state) {
  const StateStep& step = kSteps[static_cast<int>(state)];
  // The state changes with the signal, where a processor cannot foresee it: the setting first.
  if (settings.DEBUG != 0 && step.trace != nullptr) {
    platform::out(step.trace);
    platform::outLineEnd();
  }
  step.search();
  // The jump command (lower-case g) resumes decoding as after a 1 bit.
  if (lastKey == kJumpKey) return BitState::AfterOne;
  if (longInterval && step.alert != nullptr) longPeriodAlert(step.alert);
  const Outcome& outcome = longInterval ? step.onLong : step.onShort;
  if (outcome.bit != kNoBit) pushBit(outcome.bit);
  return outcome.next;
}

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
