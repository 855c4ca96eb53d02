// Dropouts: where the oxide is worn, creased or dirty the head loses touch with the tape,
// and the level falls for some milliseconds. They come at random, on average `perSecond`
// times a second, and never overlap. Each one falls and recovers over a short ramp (2 ms,
// or half its length if that is shorter); its length is measured where it is half as deep
// (in decibels) as at its deepest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tapegen {

struct Dropouts {
  double perSecond = 0;  // how often, on average; 0 for a tape without dropouts
  double length = 10;    // milliseconds
  double depth = 20;     // decibels the level falls by
  // One dropout somewhere in every 1 / perSecond seconds: no short recording is spared by luck.
  bool steady = false;
};

// Where one dropout lies, in samples: it reaches half its depth at `start` and is back at
// half its depth at `start + length`.
struct Dropout {
  double start;
  double length;
};

// The dropouts of a recording of `samples` samples at `rate`, drawn by the seed.
std::vector<Dropout> placeDropouts(const Dropouts& dropouts, double samples, double rate,
                                   std::uint64_t seed);

// Lowers the level of `count` samples at `rate`, of which the first is sample `first` of
// the recording, in each of the dropouts that reach them.
void applyDropouts(double* wave, std::size_t count, std::size_t first,
                   const std::vector<Dropout>& where, const Dropouts& dropouts, double rate);

}  // namespace tapegen
