// The linear steps of the preparation, each sized in half bit cells of the signal it sees:
// the removal of DC and slow wander, the undoing of a deck's high-pass, and the band limit
// against hiss. Together with the first they pass the tape's band, from a third of its
// lowest fundamental (alternating bits, one cycle in four half cells) to six times it,
// without shifting a single extremum: both are zero-phase.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "prep/recording/stage.h"

namespace prep {

// The signal less its centred average over about 5.3 half cells, taken twice (a
// triangular window): DC and wander go, and the gain is half at a third of the lowest
// fundamental.
std::unique_ptr<Stage> makeWanderRemoval(double halfCell);

// The inverse of a deck's high-pass, a second-order Butterworth filter with its corner at
// `corner` (a fraction of the sample rate): it advances the low tones more than the high
// ones, which moves the extrema by the pattern of the bits; this puts them back.
std::unique_ptr<Stage> makeHighPassUndo(double corner);
// The gain of that step at a frequency (a fraction of the sample rate).
double highPassUndoGain(double corner, double frequency);

// A windowed-sinc low-pass at `top` times the lowest fundamental, symmetric: zero-phase once
// its delay is taken out. It reaches `reach` half cells either way: the further, the steeper.
std::unique_ptr<Stage> makeBandLimit(double halfCell, double top, double reach);
// The band's top for a smooth wave, against hiss, and for a wave of edges, whose square
// corners would otherwise ring into false extrema beside each edge.
inline constexpr double kSmoothTop = 6.0;
inline constexpr double kEdgesTop = 2.5;
// The reach for either band: the wide one has room to fall gently.
constexpr double reachFor(double top) { return top == kSmoothTop ? 2.0 : 4.0; }

// The frequency of a leader, a fraction of the sample rate: one cycle in two half cells.
inline double leaderFrequency(double halfCell) { return 0.5 / halfCell; }
// The lowest fundamental of the tape, alternating bits: one cycle in four half cells.
inline double lowestFrequency(double halfCell) { return 0.25 / halfCell; }

}  // namespace prep
