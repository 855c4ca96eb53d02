// A finite impulse response filter run over whole blocks: a tile of outputs at a time, each
// tap applied to the whole tile in one straight loop, which the compiler turns into vector
// instructions.
#pragma once

#include <span>
#include <vector>

#include "prep/recording/stage.h"

namespace prep {

class BlockFir {
 public:
  explicit BlockFir(std::vector<float> taps);
  // Appends one output for every sample of `in`: the output for sample n is the sum over
  // k of taps[k] * x[n - k], the samples before the first taken as 0.
  void process(std::span<const float> in, std::vector<float>& out);
  std::size_t length() const { return taps_.size(); }

 private:
  // The outputs y[0..Width) for the samples x[0..Width), the samples before x at hand.
  template <std::size_t Width>
  void sum(const float* x, float* y) const;

  std::vector<float> taps_;
  // The taps worth a pass over the block. A filter whose taps mirror each other (zero-phase
  // filters do, with the same or the opposite sign) takes each pair in one pass.
  std::vector<std::size_t> passes_;
  int mirror_ = 0;  // 1: taps[k] == taps[n-1-k]; -1: the negative; 0: neither
  Recent recent_;
};

}  // namespace prep
