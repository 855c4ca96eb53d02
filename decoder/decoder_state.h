// The decoder's bookkeeping, which the byte assembler and the jump command use as well.
// State only: the search that keeps it is in decoder/extremum_search.h.
#pragma once

#include <cstdint>

// First sample of the current candidate's plateau; also heads the lines of the decoding log.
extern std::int32_t candidatePos;
// First plateau sample of the last accepted extremum; the jump command sets it to the
// position entered, where reading goes on.
extern std::int32_t lastTransition;
// The last accepted extremum lay more than N samples after the one before it.
extern bool longInterval;

// The long-period alerts shown in this run, for the line after the summary.
struct AlertsShown {
  std::int32_t count = 0;
  std::int32_t firstPosition = 0;
};
extern AlertsShown alertsShown;
