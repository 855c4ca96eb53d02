// The wave as the computer wrote it along the tape: the files one after another, each
// behind a stretch of silence, as turning points and the wave between them. Times are
// tape times: samples of the recording at the tape's own speed.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/tape_signal.h"

namespace tapegen {

// Silences on the tape, in samples at its own speed.
struct TapeLayout {
  double leadIn = 0;   // before the first file
  double gap = 0;      // between two files
  double leadOut = 0;  // after the last file
};

class TapeWave {
 public:
  // `files` holds the bits of each file (each 0 or 1); a file without bits is left out.
  TapeWave(const std::vector<std::vector<std::uint8_t>>& files, const Tape& tape,
           const TapeLayout& layout);

  // Where the recording ends.
  double end() const { return end_; }

  // For every file, the time of the turn that carries each of its bits.
  const std::vector<std::vector<double>>& bitTimes() const { return bitTimes_; }

  // The smooth wave at time t, from -1 (a minimum) to +1 (a maximum), 0 in a silence.
  // Times must not decrease from one call to the next.
  double smooth(double t);

  // The mean of the square wave of edges over [from, to], from < to. Times must not
  // decrease from one call to the next, `from` included.
  double edges(double from, double to);

 private:
  struct Turn {
    double time;
    double level;
  };
  // One file on the tape: the wave is its turns' between `start` and `stop`, 0 elsewhere.
  struct Block {
    std::vector<Turn> turns;
    double start, stop;
  };
  // Where the square wave takes a new level, and its integral from the first step on.
  struct Step {
    double time, level, integral;
  };

  double integralTo(double t);

  std::vector<Block> blocks_;
  std::vector<Step> steps_;
  std::vector<std::vector<double>> bitTimes_;
  double end_ = 0;
  std::size_t block_ = 0, turn_ = 0, step_ = 0;
};

}  // namespace tapegen
