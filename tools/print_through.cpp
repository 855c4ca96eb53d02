#include "tools/print_through.h"

#include <cmath>

namespace tapegen {

PrintThroughEchoes::PrintThroughEchoes(const TapeWave& wave, const PrintThrough& printThrough,
                                       double rate)
    : early_(wave),
      late_(wave),
      gain_(printThrough.present() ? std::pow(10.0, printThrough.level / 20) : 0.0),
      offset_(printThrough.present() ? printThrough.offset * rate : 0.0) {}

// The pre-echo at t is the signal that plays one offset later, the post-echo the signal
// one offset before.
double PrintThroughEchoes::smooth(double t) {
  return gain_ * (early_.smooth(t + offset_) + late_.smooth(t - offset_));
}

double PrintThroughEchoes::edges(double from, double to) {
  return gain_ *
         (early_.edges(from + offset_, to + offset_) + late_.edges(from - offset_, to - offset_));
}

}  // namespace tapegen
