// Finds, one at a time, the verified local maxima and minima of the recorded signal, and
// classifies the interval from the last accepted one as short or long.
#pragma once

#include <cstdint>

#include "decoder/decoder_state.h"

// Reads samples until one differs from `value` and returns it, consumed.
int skipEqual(int value);
// Search from the current stream position for the next accepted maximum or minimum. After
// the jump command (g or G) they read on at the position entered; a lower-case g also
// makes them return at once, without examining a candidate.
void findMax();
void findMin();
// Debug mode only: the candidate lies no more than MIN samples past the last extremum.
bool checkTooClose();
void classifyInterval();
// Positions the stream at BEG and finds the first extremum, a minimum if the signal
// starts by falling, a maximum otherwise.
void findFirstExtremum();
