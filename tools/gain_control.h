// A deck's automatic gain control: it measures the level as it records and turns the gain
// up when the sound is quiet and down when it is loud, aiming at the level of a tape in
// good health. It turns down quickly (`attack`) and up slowly (`release`), so after a
// dropout the tape comes back too loud and the level pumps. It starts with the gain all
// the way up, as a deck does that has heard nothing yet.
#pragma once

namespace tapegen {

struct GainControl {
  double release = 0;  // milliseconds for the gain to come up; 0 for a deck without it
  double attack = 5;   // milliseconds for the gain to come down
  double range = 20;   // decibels the gain may rise above its level for a healthy tape
};

// The control, sample after sample, on a wave whose healthy tape peaks at 1.
class AutomaticGain {
 public:
  AutomaticGain(const GainControl& control, double rate);

  // The deck has a gain control at all.
  bool present() const { return present_; }

  double operator()(double sample);

 private:
  bool present_;
  double smoothing_, attack_, release_, range_;
  double power_ = 0;  // the power, smoothed
  double heard_;      // what the control takes the level for, in dB
};

}  // namespace tapegen
