// The demodulator meets a leader: it learns the equaliser from the leader's end and the data
// behind it, measures the hiss, and looks for the sync byte, which tells the polarity and
// where the bytes begin.
#pragma once

#include <cstdint>

#include "prep/demodulator/bit_clock.h"
#include "prep/recording/tape_analysis.h"

namespace prep {

struct Acquisition {
  // On the first bit behind the sync byte, upright; without one, in the leader.
  BitClock clock;
  float noise = 0.0f;  // standard deviation of the hiss in the equalised wave
  enum class Sync { None, Guessed, Sure } sync = Sync::None;
  bool inverted = false;
  double syncEnd = 0.0;  // time of the bit before the clock's: the sync byte's last
};

// What is known of the tape beforehand.
struct TapeKind {
  std::uint8_t sync = 0xE6;
  bool edges = false;  // the computer wrote a square wave
};

// A recording may begin in the middle of a file. That is heard through a filter that has learnt
// nothing, at the level the first leader will have.
Acquisition beforeAnyLeader(SignalWindow& signal, const PreparedLeader& first, TapeKind kind);

// Where an acquisition begins to read; it needs no signal from more than a few bits before.
double acquisitionStart(const PreparedLeader& leader);

// The leader's positions are in samples of `signal`.
Acquisition acquire(SignalWindow& signal, const PreparedLeader& leader, TapeKind kind);

}  // namespace prep
