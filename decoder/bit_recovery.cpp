#include "decoder/bit_recovery.h"

#include <algorithm>
#include <cstddef>

#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "console/sound.h"
#include "decoder/extremum_search.h"
#include "decoder/mark_walk.h"
#include "decoder/per_processor.h"
#include "decoder/sample_stream.h"
#include "output/byte_assembler.h"
#include "platform/platform.h"
#include "platform/run_end.h"

AlertsShown alertsShown;

namespace {

// A BitState taken apart. The searches alternate, and an extremum carries its bit when the bit
// is due, after the boundary between two equal bits, or when it ends a long interval.
struct State {
  Extremum sought;
  bool bitDue;
};

constexpr State stateOf(BitState state) {
  const bool maximum = state == BitState::AfterZero || state == BitState::WaitOne;
  return {maximum ? Extremum::Maximum : Extremum::Minimum,
          state == BitState::WaitZero || state == BitState::WaitOne};
}

constexpr BitState kNames[2][2] = {{BitState::AfterZero, BitState::WaitOne},
                                   {BitState::AfterOne, BitState::WaitZero}};
constexpr BitState nameOf(State state) {
  return kNames[state.sought == Extremum::Minimum][state.bitDue];
}

// Those two reasons for a bit are the signal's to say, where a processor cannot foresee them:
// so they are counted, not branched on. Both at once are a long interval where a short one was
// due, and raise the alert.
constexpr unsigned kBothReasons = 2;

constexpr unsigned bitOf(Extremum kind) { return kind == Extremum::Maximum ? 1 : 0; }

[[gnu::cold]] void traceState(State state) {
  if (!state.bitDue) return;
  platform::outLine(state.sought == Extremum::Maximum ? "\nЖдем единицу..." : "\nЖдем нуль...");
}

// Takes the extremum just accepted.
[[gnu::always_inline]] inline State takeExtremum(State state) {
  unsigned count = state.bitDue + longInterval;
  if (count == kBothReasons) [[unlikely]] {
    longPeriodAlert(state.sought == Extremum::Maximum
                        ? "Ошибка Длинный период при поиске начала Maximum"
                        : "Ошибка Длинный период при поиске начала Minimum");
    count = 1;
  }
  pushBits(count, count * bitOf(state.sought));
  return {opposite(state.sought), count == 0};
}

[[gnu::always_inline]] inline State step(State state) {
  if (settings.DEBUG != 0) [[unlikely]]
    traceState(state);
  // The jump command (lower-case g) resumes decoding as after a 1 bit.
  return findExtremum(state.sought) ? takeExtremum(state) : stateOf(BitState::AfterOne);
}

// The steps that make up nearly all of a run: in normal mode and in sync, with no key, no alert,
// and the next extremum in sight. They are taken one after the other with all that they change
// held in registers (longInterval, which only its own step reads, is not even set). Returns the
// state in which a step needs more than that.
[[gnu::always_inline]] inline State stepAlongMarks(State state) {
  const std::int32_t stride = search::stride();
  if (settings.DEBUG != 0 || settings.SYNC == 0) return state;
  // Here every interval is the stride and one leg; the first after a jump is not.
  if (wrappingSub(sampleStream.tell(), lastTransition) != stride) return state;
  const std::size_t longestShortLeg = std::max(settings.N - stride, 0);

  MarkWalk walk;
  ByteInHand byte;
  unsigned bitDue = state.bitDue;
  const auto stepTo = [&](Extremum kind) __attribute__((always_inline)) {
    state.sought = kind;
    const MarkWalk::Leg leg = walk.legToExtremum(kind);
    if (!leg) [[unlikely]]
      return false;
    const unsigned count = bitDue + (leg.length > longestShortLeg);
    if (count == kBothReasons) [[unlikely]]
      return false;
    bitDue = count ^ 1;
    walk.goToNextSearch(leg, stride, opposite(kind));
    if (byte.push(count, count * bitOf(kind))) [[unlikely]] {
      candidatePos = wrappingSub(walk.position(), stride);
      byte.deliver();
    }
    return true;
  };
  if (state.sought == Extremum::Minimum || stepTo(Extremum::Maximum))
    while (stepTo(Extremum::Minimum) && stepTo(Extremum::Maximum)) continue;

  byte.putDown();
  walk.end();
  lastTransition = candidatePos = wrappingSub(walk.position(), stride);
  return {state.sought, bitDue != 0};
}

}  // namespace

TARN_PER_PROCESSOR void runBitRecovery() {
  State state = stateOf(BitState::WaitZero);
  for (;;) state = stepAlongMarks(step(state));
}

TARN_PER_PROCESSOR BitState stepBitRecovery(BitState state) {
  // A processor foresees that the kinds alternate: with a branch for each, it starts on the
  // search before it has worked out the state.
  const auto [sought, bitDue] = stateOf(state);
  return sought == Extremum::Maximum ? nameOf(step({Extremum::Maximum, bitDue}))
                                     : nameOf(step({Extremum::Minimum, bitDue}));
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
