// The bit clock: a timing loop that steps from the middle of one bit cell to the next and
// steers by the slope of the equalised wave there. It steers as hard as the signal is strong,
// so in a dropout it lets go and coasts at the tape's speed, and the count of bits holds.
#pragma once

#include "prep/wave/equaliser.h"

namespace prep {

// The equalised wave in one bit cell.
struct Cell {
  double time = 0.0;      // of its middle
  float middle = 0.0f;    // negative for a 0, positive for a 1
  float boundary = 0.0f;  // half a cell later
  float swing = 0.0f;     // from the lowest to the highest sample heard, a cell either way
  float late = 0.0f;      // by how many samples the middle seems to lie behind `time`
  bool steered = false;   // read where the clock stood: its middle leans with the bits about it
};

// On a boundary the wave is the opposite of the mean of the two bits: this is what else is there.
inline float foreignBetween(const Cell& cell, const Cell& next) {
  return cell.boundary + 0.5f * (cell.middle + next.middle);
}

class BitClock {
 public:
  // On a tape of this level, through the equaliser.
  BitClock(SignalWindow& signal, const Equaliser& equaliser, double time, double period,
           float level);
  // On the first minimum of a leader's tone after `time`; `period` is about the leader's.
  static BitClock onLeader(SignalWindow& signal, const Equaliser& equaliser, double time,
                           double period);

  // Reads the cell the clock stands on and steps to the next.
  Cell next() {
    Cell cell;
    next(cell);
    return cell;
  }
  // The same into a cell that stays where it is, as the track's ring does.
  void next(Cell& cell);
  // Reads a cell elsewhere; the clock stays.
  Cell cellAt(double time) const;
  // Moves the clock on by so many cells, or back.
  void shift(double cells) { time_ += cells * period_; }
  // The hiss in the equalised wave: the clock does not steer by a signal near it.
  void setNoise(float noise);

  double time() const { return time_; }
  // Samples a bit, wow and flutter averaged out as far as coasting wants it.
  double period() const { return steadyPeriod_; }
  // The leader's level, through the equaliser.
  float leaderLevel() const { return leaderLevel_; }

 private:
  void read(Cell& cell, double time, float middle) const;

  SignalWindow* signal_;
  Equaliser equaliser_;
  double time_, period_, steadyPeriod_, leaderPeriod_;
  bool changed_ = false;  // the bit the clock stands on is another than the last
  float leaderLevel_;
  float level_, lowestLevel_;  // the level against which the signal's strength is taken
};

}  // namespace prep
