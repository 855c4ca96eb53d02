#include "decoder/bit_recovery.h"

#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "console/sound.h"
#include "decoder/extremum_search.h"
#include "decoder/sample_stream.h"
#include "output/byte_assembler.h"
#include "platform/platform.h"
#include "platform/run_end.h"

AlertsShown alertsShown;

namespace {

struct StateStep;

// What an interval means in a state: the alert it raises (or nullptr), the bits that the
// extremum carries (one or none, as pushBits takes them), and the next state.
struct Outcome {
  const char* alert;  // a long interval where a short one was due
  const StateStep* next;
  std::uint8_t count;
  std::uint8_t bits;
};

// One row per state: what it searches, and what a short and a long interval then mean.
struct StateStep {
  const char* trace;  // written on entering the state in debug mode, or nullptr
  Extremum search;
  Outcome after[2];  // after a short interval, after a long one
};

// In the order of BitState.
extern const StateStep kSteps[4];
constexpr const StateStep* kWaitZero = &kSteps[0];
constexpr const StateStep* kAfterZero = &kSteps[1];
constexpr const StateStep* kWaitOne = &kSteps[2];
constexpr const StateStep* kAfterOne = &kSteps[3];

constexpr StateStep kSteps[4] = {
    // WaitZero: a minimum carries a 0.
    {"\nЖдем нуль...",
     Extremum::Minimum,
     {{nullptr, kAfterZero, 1, 0},
      {"Ошибка Длинный период при поиске начала Minimum", kAfterZero, 1, 0}}},
    // AfterZero: after a long interval the maximum carries a 1; a short one is a boundary.
    {nullptr, Extremum::Maximum, {{nullptr, kWaitZero, 0, 0}, {nullptr, kAfterOne, 1, 1}}},
    // WaitOne: a maximum carries a 1.
    {"\nЖдем единицу...",
     Extremum::Maximum,
     {{nullptr, kAfterOne, 1, 1},
      {"Ошибка Длинный период при поиске начала Maximum", kAfterOne, 1, 1}}},
    // AfterOne: after a long interval the minimum carries a 0; a short one is a boundary.
    {nullptr, Extremum::Minimum, {{nullptr, kWaitOne, 0, 0}, {nullptr, kAfterZero, 1, 0}}},
};

// One state's step. Which state follows, and whether a bit comes with it, is the signal's
// to say, where a processor cannot foresee it: the outcome is looked up, not branched to.
// The searches alternate, a minimum and a maximum, as a processor foresees well.
[[gnu::always_inline]] inline const StateStep* step(const StateStep* state) {
  if (settings.DEBUG != 0 && state->trace != nullptr) {
    platform::out(state->trace);
    platform::outLineEnd();
  }
  const bool found = state->search == Extremum::Maximum ? findExtremum<Extremum::Maximum>()
                                                        : findExtremum<Extremum::Minimum>();
  // The jump command (lower-case g) resumes decoding as after a 1 bit.
  if (!found) return kAfterOne;
  const Outcome& outcome = state->after[longInterval ? 1 : 0];
  if (outcome.alert != nullptr) [[unlikely]]
    longPeriodAlert(outcome.alert);
  pushBits(outcome.count, outcome.bits);
  return outcome.next;
}

}  // namespace

// The decoding loop, built twice where the compiler can: for the x86-64 baseline, and for
// processors of the x86-64-v3 level, whose vector instructions take three operands and
// whose bit instructions find, clear and count bits in one step each. The loader picks the
// one the processor runs; both are the same code, and both decode alike.
#if defined(TARN_X86_64_V3_CLONE)
[[gnu::target_clones("default", "arch=x86-64-v3")]]
#endif
void runBitRecovery() {
  const StateStep* state = kWaitZero;
  for (;;) state = step(state);
}

BitState stepBitRecovery(BitState state) {
  return static_cast<BitState>(step(&kSteps[static_cast<int>(state)]) - kSteps);
}

void longPeriodAlert(std::string_view message) {
  if (byteCount == 0) return;
  if (alertsShown.count++ == 0) alertsShown.firstPosition = sampleStream.tell();
  platform::console("\r\n");
  platform::console(message);
  platform::consolePrintf("\r\nПо адресу %x(H)", static_cast<unsigned>(sampleStream.tell()));
  alertTone(100, 300);
  platform::console(" Продолжить...");
  if (platform::current().readKey() == platform::kKeyEsc) platform::endRun();
  platform::console("\r\n");
}
