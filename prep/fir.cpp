#include "prep/fir.h"

namespace prep {

BlockFir::BlockFir(std::vector<float> taps)
    : taps_(std::move(taps)), buffer_(taps_.size() - 1, 0.0f) {
  for (std::size_t k = 0; k < taps_.size(); ++k)
    if (taps_[k] != 0.0f) nonZero_.push_back(k);
}

void BlockFir::process(std::span<const float> in, std::vector<float>& out) {
  const std::size_t history = taps_.size() - 1;
  buffer_.insert(buffer_.end(), in.begin(), in.end());
  const std::size_t start = out.size();
  out.resize(start + in.size(), 0.0f);
  float* y = out.data() + start;
  const float* x = buffer_.data() + history;
  const std::size_t n = in.size();
  for (const std::size_t k : nonZero_) {
    const float tap = taps_[k];
    const float* from = x - k;
    for (std::size_t i = 0; i < n; ++i) y[i] += tap * from[i];
  }
  buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(history));
}

}  // namespace prep
