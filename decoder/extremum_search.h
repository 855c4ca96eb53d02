// Finds, one at a time, the verified local maxima and minima of the recorded signal, and
// classifies the interval from the last accepted one as short or long.
#pragma once

#include <algorithm>
#include <cstdint>

#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "decoder/decoder_state.h"
#include "decoder/sample_stream.h"
#include "platform/position.h"

// Reads samples until one differs from `value` and returns it, consumed.
int skipEqual(int value);
// Search from the current stream position for the next accepted maximum or minimum. After
// the jump command (g or G) they read on at the position entered; a lower-case g also
// makes them return at once, without examining a candidate.
void findMax();
void findMin();
// Debug mode only: the candidate lies no more than MIN samples past the last extremum.
bool checkTooClose();
// Positions the stream at BEG and finds the first extremum, a minimum if the signal
// starts by falling, a maximum otherwise.
void findFirstExtremum();

enum class Extremum { Maximum, Minimum };

// The search that findMax and findMin run, inline here so that the bit recovery runs it
// with no call for every extremum. False when it ended at once on the jump command in lower
// case, without an extremum.
template <Extremum kind>
[[gnu::always_inline]] inline bool findExtremum();
// Sets longInterval by the distance of the candidate from the last accepted extremum, which
// the candidate then becomes.
inline void classifyInterval();

// ---- The search itself.

namespace search {

constexpr int kNoCandidate = -1;

// Debug mode: a distance from the last extremum, on standard output.
[[gnu::cold]] void traceDistance(const char* head, std::int32_t diff);

// Debug mode: reads the candidate that starts at the stream's position, traces it, and
// tests its shape and its distance from the last extremum. Returns its b with the stream
// right behind its c, or kNoCandidate with the stream at the candidate. Out of the way of
// the normal mode: every traced candidate rests 100 ms.
[[gnu::cold]] int readTracedCandidate(Extremum kind);

// Normal mode: walks from the candidate that starts at the stream's position to the first
// one on that passes the shape test, a plateau that a slope towards the extremum reaches and
// the next sample leaves. Each candidate costs a keyboard question: the first was asked by
// the search's poll, and the walk passes as many more as the countdown answers without
// looking; the candidate that needs a look is left to the poll. Returns the candidate's b
// with the stream right behind its c, or kNoCandidate with the stream where the candidate
// that needs the look starts, candidatePos being the plateau before it.
template <Extremum kind>
[[gnu::always_inline]] inline int walkToCandidate() {
  constexpr bool rising = kind == Extremum::Maximum;
  const std::uint32_t limit = questionsWithoutLook();
  TurnEnd end;
  if (!sampleStream.turnNearby(rising, limit, end)) [[unlikely]]
    end = sampleStream.walkToTurn(rising, limit);
  candidatePos = end.plateau;
  answerQuestions(end.passed);
  return end.turned ? end.value : kNoCandidate;
}

// The samples of the verification window, the GL samples from the stream's position on,
// that lie beyond `value`, as the signed 16-bit count that is tested. GL counts rounds as
// an unsigned 16-bit number: a negative GL examines 65536 + GL samples.
template <Extremum kind>
std::int16_t countBeyond(int value) {
  return static_cast<std::int16_t>(sampleStream.countBeyond(
      value, kind == Extremum::Maximum, static_cast<std::uint16_t>(settings.GL)));
}

// How far into an accepted extremum the next search starts in normal mode. Never before
// it: a search sent back over the extrema it has accepted could meet them for ever.
inline std::int32_t stride() { return std::max<std::int32_t>(settings.MIN, 0); }

// After a poll that took the jump command, reading goes on at the position entered, which
// the command left in lastTransition.
inline void followJump() {
  if (isJumpCommand(lastKey)) sampleStream.seek(lastTransition);
}

}  // namespace search

inline void classifyInterval() {
  const std::int32_t diff = wrappingSub(candidatePos, lastTransition);
  if (settings.DEBUG != 0) [[unlikely]]
    search::traceDistance("$$$$$$ Длина перехода ", diff);
  longInterval = diff > settings.N;
  lastTransition = candidatePos;
}

template <Extremum kind>
inline bool findExtremum() {
  for (;;) {
    // The keyboard is asked here, once for every candidate that the walk does not pass.
    pollKeys();
    search::followJump();
    if (lastKey == kJumpKey) return false;  // the jump in lower case, as typed: the search ends
    const bool debug = settings.DEBUG != 0;
    const int b = debug ? search::readTracedCandidate(kind) : search::walkToCandidate<kind>();
    if (b == search::kNoCandidate) continue;
    // The window begins right behind c, where the stream stands. After a rejection the next
    // candidate starts at this one, its a being this one's b.
    if (search::countBeyond<kind>(b) >= settings.GLOBAL) {
      sampleStream.seek(candidatePos);
      continue;
    }
    classifyInterval();
    // In normal mode the next search starts MIN samples into the accepted extremum; in debug
    // mode it starts on it, and the too-close test keeps it off. A seek past the last position
    // fails and leaves the stream where it stood: at the candidate, then.
    const std::int32_t next = debug ? candidatePos : wrappingAdd(candidatePos, search::stride());
    if (next < 0) [[unlikely]]
      sampleStream.seek(candidatePos);
    sampleStream.seek(next);
    return true;
  }
}
