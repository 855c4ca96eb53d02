// The filter through which the demodulator hears the tape. Whatever the computer wrote (a
// smooth wave or edges) and whatever the deck did to it, the recording is one pulse for each
// bit, upright or upside down. The equaliser is learnt from the file itself, so that at the
// middle of a bit cell it gives that bit alone, -1 or +1 times the level, with as little of
// the hiss and hum as it can.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "prep/wave/signal_window.h"

namespace prep {

class Equaliser {
 public:
  // Four taps to a bit cell, three cells either way.
  static constexpr std::size_t kTaps = 25;

  // The filter matched to a smooth wave of `period` samples a bit, its tones turned by
  // `turn` radians (a deck's high-pass turns them, and edges stand a quarter turn from peaks).
  static Equaliser matched(double period, double turn);

  struct Output {
    float value;
    float slope;  // per sample
  };
  // The output at any time, between the samples too.
  Output at(SignalWindow& signal, double time) const;

  // What the output should be at a time.
  struct Lesson {
    double time;
    float wanted, weight;
  };
  // The filter that comes closest to the lessons (least squares); in what they leave open it
  // stays like this one.
  Equaliser taught(SignalWindow& signal, std::span<const Lesson> lessons) const;

 private:
  // The samples under the taps at `time`, from one before the first tap's to two behind the
  // last's, and how far `time` lies behind a whole sample.
  const float* samplesAt(SignalWindow& signal, double time, float& fraction) const;

  std::array<float, kTaps> taps_{};
  std::ptrdiff_t spacing_ = 1;  // samples from tap to tap
};

}  // namespace prep
