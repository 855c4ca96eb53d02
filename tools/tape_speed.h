// Wow and flutter: a capstan or a reel that is not quite round runs the tape a little too
// fast and too slow in turn, slowly (wow, below a few hertz) and quickly (flutter, up to
// some tens of hertz). Each variation is a sine of the speed, its phase drawn by the seed.
// Another deck, or the same one on another day, also runs the whole tape a little fast or
// slow: its pace.
#pragma once

#include <cstdint>

namespace tapegen {

struct SpeedVariation {
  double percent = 0;  // peak deviation of the speed, in percent of the speed
  double hertz = 1;    // how often it comes round
};

class TapeSpeed {
 public:
  // `pace` is the deck's mean speed, 1 for the tape's own.
  TapeSpeed(const SpeedVariation& wow, const SpeedVariation& flutter, double rate,
            std::uint64_t seed, double pace = 1);

  // The tape runs at its own speed all the time.
  bool steady() const;

  // The tape's speed at recording time t (in samples), 1 for its own speed.
  double speed(double t) const;

  // The tape time (samples at the tape's own speed) that has passed the head at
  // recording time t.
  double tapeTime(double t) const;

  // The recording time at which tape time `tape` passes the head.
  double recordingTime(double tape) const;

 private:
  struct Component {
    double depth;  // a fraction of the speed
    double omega;  // radians per sample
    double phase;
  };
  Component components_[2];
  double pace_;
};

}  // namespace tapegen
