// A leader is one steady tone: its pitch gives the half bit cell, its harmonics the shape of
// the wave, and whatever is not that tone is the recording's noise.
#pragma once

#include <span>

namespace prep {

// The half cell of a leader, refined from an estimate: the phase of the leader's tone in
// the second half of the stretch against the first tells how far the estimate is off.
double refineHalfCell(std::span<const float> leader, double halfCell);

struct TonePower {
  double wave = 0.0, rest = 0.0;    // the tone with its odd harmonics, and all else
  double first = 0.0, third = 0.0;  // the tone alone, and its third harmonic

  // Measures one more leader.
  void add(std::span<const float> leader, double halfCell);
  double snrDb() const;
  // Against the tone itself: a third for a square wave, next to nothing for a smooth one.
  double thirdHarmonic() const;
};

}  // namespace prep
