#include "prep/recording/fir.h"

#include <algorithm>

#include "decoder/per_processor.h"

namespace prep {

namespace {

// Outputs summed at once, their sums held in registers through all the taps.
constexpr std::size_t kTile = 32;

}  // namespace

BlockFir::BlockFir(std::vector<float> taps) : taps_(std::move(taps)), recent_(taps_.size() - 1) {
  const std::size_t n = taps_.size();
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

template <std::size_t Width>
[[gnu::always_inline]] inline void BlockFir::sum(const float* x, float* y) const {
  float sums[Width] = {};
  const std::size_t last = taps_.size() - 1;
  for (const std::size_t k : passes_) {
    const float tap = taps_[k];
    const float* from = x - k;
    const float* mirror = x - (last - k);
    if (mirror_ == 0 || k == last - k) {
      for (std::size_t i = 0; i < Width; ++i) sums[i] += tap * from[i];
    } else if (mirror_ > 0) {
      for (std::size_t i = 0; i < Width; ++i) sums[i] += tap * (from[i] + mirror[i]);
    } else {
      for (std::size_t i = 0; i < Width; ++i) sums[i] += tap * (from[i] - mirror[i]);
    }
  }
  std::copy(sums, sums + Width, y);
}

// On wider vectors where the processor has them: the same sums in the same order.
TARN_WIDER_VECTORS void BlockFir::process(std::span<const float> in, std::vector<float>& out) {
  float* y = appendTo(out, in.size());
  const float* x = recent_.with(in);
  const std::size_t n = in.size();
  // Each output takes its taps in the same order whatever the tile and the block, so the
  // sums are the same to the bit however the signal comes.
  std::size_t i = 0;
  for (; i + kTile <= n; i += kTile) sum<kTile>(x + i, y + i);
  for (; i < n; ++i) sum<1>(x + i, y + i);
}

}  // namespace prep
