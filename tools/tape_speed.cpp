/*
 * Converts between recording time and tape time for a deck whose speed is its pace plus two sines,
 * wow and flutter. The constructor fixes each sine's depth, angular rate and phase. tapeTime is
 * the closed integral of speed from 0, so both clocks start together; recordingTime inverts it by
 * Newton's steps, with speed as the derivative. A steady deck skips the sums and gets its argument
 * back.
 */
#include "tools/tape_speed.h"

#include <cmath>
#include <numbers>

#include "tools/random.h"

namespace tapegen {

TapeSpeed::TapeSpeed(const SpeedVariation& wow, const SpeedVariation& flutter, double rate,
                     std::uint64_t seed, double pace)
    : pace_(pace) {
  Random phases = randomFor(seed, Stream::Speed);
  const SpeedVariation* variations[2] = {&wow, &flutter};
  for (int i = 0; i < 2; ++i) {
    const bool present = variations[i]->percent > 0 && variations[i]->hertz > 0 && rate > 0;
    // An absent variation has depth 0 but omega 1, since tapeTime divides by omega. Its phase is
    // drawn all the same, so flutter's does not depend on wow.
    components_[i] = {present ? variations[i]->percent / 100 : 0.0,
                      present ? 2 * std::numbers::pi * variations[i]->hertz / rate : 1.0,
                      2 * std::numbers::pi * phases.unit()};
  }
}

bool TapeSpeed::steady() const {
  return components_[0].depth == 0 && components_[1].depth == 0 && pace_ == 1;
}

double TapeSpeed::speed(double t) const {
  double speed = pace_;
  for (const Component& c : components_) speed += c.depth * std::sin(c.omega * t + c.phase);
  return speed;
}

double TapeSpeed::tapeTime(double t) const {
  if (steady()) return t;
  double tape = pace_ * t;
  for (const Component& c : components_)
    tape += c.depth / c.omega * (std::cos(c.phase) - std::cos(c.omega * t + c.phase));
  return tape;
}

double TapeSpeed::recordingTime(double tape) const {
  if (steady()) return tape;
  // The tape time grows with the recording time at a speed near 1: Newton's steps
  // converge within a few rounds.
  double t = tape / pace_;
  for (int round = 0; round < 50; ++round) {
    const double step = (tapeTime(t) - tape) / speed(t);
    t -= step;
    if (std::abs(step) < 1e-9) break;
  }
  return t;
}

}  // namespace tapegen
