/*
 * Filters a signal block by block, carrying the last samples over so that the result does not
 * depend on where the blocks are cut, and pairs mirrored taps to save multiplications.
 */
#include "prep/fir.h"

namespace prep {

BlockFir::BlockFir(std::vector<float> taps)
    : taps_(std::move(taps)), buffer_(taps_.size() - 1, 0.0f) {
  const std::size_t n = taps_.size();
  // The middle tap of an odd length has no partner and is not compared: 5 taps are checked as two
  // pairs, and at most passes 0, 1 and 2 remain.
  for (const int sign : {1, -1}) {
    bool mirrored = true;
    for (std::size_t k = 0; k < n / 2; ++k) mirrored &= taps_[k] == sign * taps_[n - 1 - k];
    if (mirrored) {
      mirror_ = sign;
      break;
    }
  }
  const std::size_t own = mirror_ != 0 ? (n + 1) / 2 : n;
  for (std::size_t k = 0; k < own; ++k)
    if (taps_[k] != 0.0f) passes_.push_back(k);
}

void BlockFir::process(std::span<const float> in, std::vector<float>& out) {
  const std::size_t history = taps_.size() - 1;
  buffer_.insert(buffer_.end(), in.begin(), in.end());
  const std::size_t start = out.size();
  out.resize(start + in.size(), 0.0f);
  float* y = out.data() + start;
  const float* x = buffer_.data() + history;
  const std::size_t n = in.size();
  const std::size_t last = taps_.size() - 1;
  for (const std::size_t k : passes_) {
    const float tap = taps_[k];
    const float* from = x - k;
    const float* mirror = x - (last - k);
    // A middle tap meets the same sample through both pointers, which must count only once.
    if (mirror_ == 0 || k == last - k) {
      for (std::size_t i = 0; i < n; ++i) y[i] += tap * from[i];
    } else if (mirror_ > 0) {
      for (std::size_t i = 0; i < n; ++i) y[i] += tap * (from[i] + mirror[i]);
    } else {
      for (std::size_t i = 0; i < n; ++i) y[i] += tap * (from[i] - mirror[i]);
    }
  }
  // Keeps one sample fewer than there are taps, as the next block's first output reaches back that
  // far.
  buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(history));
}

}  // namespace prep
