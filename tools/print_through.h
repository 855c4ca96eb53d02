// Print-through: a tape wound on its reel lies against the turns beside it, and over the
// years each turn magnetises its neighbours a little. Played back, every sound comes with
// a faint copy of itself one turn of the reel early and one turn late: a pre-echo and a
// post-echo of the whole tape signal.
#pragma once

#include "tools/tape_wave.h"

namespace tapegen {

struct PrintThrough {
  double level = 0;     // decibels the echoes lie below the signal, below 0; 0 for none
  double offset = 1.5;  // seconds of tape between the signal and each echo
  bool present() const { return level < 0; }
};

// The echoes of a tape's wave, as the head reads them beside the wave itself.
class PrintThroughEchoes {
 public:
  // `wave` as it begins to play; `rate` the samples a second of tape time.
  PrintThroughEchoes(const TapeWave& wave, const PrintThrough& printThrough, double rate);

  // The tape time by which the echoes reach beyond the wave at either end.
  double reach() const { return offset_; }

  // The echoes at tape time t, in the wave's own scale. Times must not decrease from one
  // call to the next.
  double smooth(double t);
  // The echoes of the square wave over [from, to], as TapeWave::edges gives it.
  double edges(double from, double to);

 private:
  TapeWave early_, late_;  // the turn that plays before the signal's, and the one after
  double gain_, offset_;
};

}  // namespace tapegen
