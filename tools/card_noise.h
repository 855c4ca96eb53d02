// What reaches the sound card's input besides the tape: hiss of three colours and the hum
// of the mains. White hiss has the same power at every frequency, pink the same power in
// every octave (from 10 Hz up), brown falls by 6 dB an octave above 10 Hz and wanders
// like a slow rumble. Each channel has hiss of its own; the hum is the same in both.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/random.h"

namespace tapegen {

// Standard deviations, in sample steps.
struct Hiss {
  double white = 0;
  double pink = 0;
  double brown = 0;
};

struct Hum {
  double level = 0;   // peak of the mains frequency, in sample steps
  double hertz = 50;  // the mains frequency; its k-th harmonic (up to the 5th) at level / k
};

// The hiss of one channel, sample after sample.
class HissSource {
 public:
  HissSource(const Hiss& hiss, double rate, std::uint64_t seed, int channel);
  double next();

 private:
  // A one-pole low-pass of its own white input, and its share of the sum.
  struct Pole {
    double keep, weight, state;
  };

  double white_, pink_, brown_;
  Random hiss_, pinkInput_, brownInput_;
  std::vector<Pole> pinkPoles_;
  Pole brownPole_{};
};

// The hum at sample n of a recording at `rate`, its harmonics' phases drawn by the seed.
class HumSource {
 public:
  HumSource(const Hum& hum, double rate, std::uint64_t seed);
  double at(double n) const;

 private:
  static constexpr int kHarmonics = 5;
  double level_, omega_;
  double phases_[kHarmonics];
};

}  // namespace tapegen
