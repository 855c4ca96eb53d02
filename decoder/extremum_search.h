// Finds, one at a time, the verified local maxima and minima of the recorded signal, and
// classifies the interval from the last accepted one as short or long.
#pragma once

#include <algorithm>
#include <cstdint>

#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "decoder/decoder_state.h"
#include "decoder/mark_walk.h"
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

// The search that findMax and findMin run, inline here so that the bit recovery runs it
// with no call for most extrema. False when it ended at once on the jump command in lower
// case, without an extremum.
[[gnu::always_inline]] inline bool findExtremum(Extremum kind);
// Sets longInterval by the distance of the candidate from the last accepted extremum, which
// the candidate then becomes.
inline void classifyInterval();

// ---- The search itself.

namespace search {

// Debug mode: a distance from the last extremum, on standard output.
[[gnu::cold]] void traceDistance(const char* head, std::int32_t diff);

enum class Verdict { Accepted, Rejected, Jumped };

// The search as it is defined: asks the keyboard, then reads and judges the one candidate that
// starts at the stream's position. Debug mode takes every candidate so; normal mode only those
// that the walk along the marks leaves to it.
Verdict examineCandidate(Extremum kind);

// How far into an accepted extremum the next search starts in normal mode. Never before
// it: a search sent back over the extrema it has accepted could meet them for ever.
inline std::int32_t stride() { return std::max<std::int32_t>(settings.MIN, 0); }

// Accepts the candidate at candidatePos, where the stream stands.
inline void accept() {
  classifyInterval();
  // In normal mode the next search starts MIN samples into the accepted extremum; in debug
  // mode it starts on it, and the too-close test keeps it off.
  if (settings.DEBUG == 0) sampleStream.seek(wrappingAdd(candidatePos, stride()));
}

}  // namespace search

inline void classifyInterval() {
  const std::int32_t diff = wrappingSub(candidatePos, lastTransition);
  if (settings.DEBUG != 0) [[unlikely]]
    search::traceDistance("$$$$$$ Длина перехода ", diff);
  longInterval = diff > settings.N;
  lastTransition = candidatePos;
}

inline bool findExtremum(Extremum kind) {
  for (;;) {
    if (settings.DEBUG == 0) [[likely]] {
      MarkWalk walk;
      const bool found = walk.goToExtremum(kind);
      walk.end();
      if (found) [[likely]] {
        search::accept();
        return true;
      }
    }
    const search::Verdict verdict = search::examineCandidate(kind);
    if (verdict != search::Verdict::Rejected) return verdict == search::Verdict::Accepted;
  }
}
