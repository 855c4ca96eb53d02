// A leader is one steady tone: its pitch gives the half bit cell, its harmonics the shape of
// the wave, and whatever is not that tone is the recording's noise.
#pragma once

#include <span>

namespace prep {

// The half cell of a leader, refined from an estimate: the phase of the leader's tone in
// the second half of the stretch against the first tells how far the estimate is off.
double refineHalfCell(std::span<const float> leader, double halfCell);

// The leaders' wave against the noise beside it: all that is not the tone and its odd
// harmonics, where it counts, within the tape's band (the hiss above and the hum below it are
// filtered away), the jitter of the wave's turns included.
struct TonePower {
  // Sums of squares: the tone with its odd harmonics, and all else, over `samples`; what of
  // all else lies in the tape's band, over `bandSamples`.
  double wave = 0.0, rest = 0.0, samples = 0.0;
  double bandNoise = 0.0, bandSamples = 0.0;
  double first = 0.0, third = 0.0;  // the tone alone, and its third harmonic

  // Measures one more leader.
  void add(std::span<const float> leader, double halfCell);
  // Within the tape's band; over the whole band of the recording.
  double snrDb() const;
  double fullBandSnrDb() const;
  // Against the tone itself: a third for a square wave, next to nothing for a smooth one.
  double thirdHarmonic() const;

 private:
  void addBandNoise(std::span<const float> residual, double halfCell);
};

}  // namespace prep
