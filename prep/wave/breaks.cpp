#include "prep/wave/breaks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace prep {

namespace {

// The third difference of the wave: a step of height D gives about 2D in it, and the tape's
// own wave far less. It is taken against its own spread over so many cells either way,
// leaving out the few samples about the jump, which are the jump's own.
constexpr double kAroundCells = 4.0;
constexpr std::int64_t kJumpSamples = 4;
// A step jumps at least this part of the leaders' peak, and stands this far above the spread
// about it; a jump of more than the tape's whole swing stands out less. Hiss alone stands out
// by less than 5, and by more than 3.5 once in a hundred cells or so: a faint jump stands out by
// more than that.
constexpr double kLeastHeight = 0.4, kStandsOut = 9.0;
constexpr double kHigh = 1.2, kHighStandsOut = 6.5;
constexpr double kFaintStandsOut = 3.5;
// A click jumps back, the other way, within a cell and by at least this part of its jump. The
// third difference of a step has lobes of about half its jump the other way beside it; a spike
// of a sample or two jumps back beside it by nearly as much as it jumped. A step that bends the
// wave too may have a lobe as large: a faint one is told from a spike by the bit's doubt.
// In hiss as loud as a faint jump's, some sample within a cell goes half as far the other way
// more often than not: a faint jump is taken back only by a sample that stands out of the hiss.
constexpr double kJumpBack = 0.5, kSpikeBack = 0.85, kBackStandsOut = 3.0;
// Samples looked at together for a jump.
constexpr std::int64_t kBlock = 64;

}  // namespace

std::vector<WaveBreak> findBreaks(std::span<const float> frames, std::int64_t start,
                                  FrameStretch wanted, double halfCell, double peak) {
  std::vector<WaveBreak> breaks;
  const auto n = static_cast<std::int64_t>(frames.size());
  if (peak <= 0.0) return breaks;
  const float* x = frames.data();
  // Once a sample jumps far enough to be a jump, the third difference of every sample and the
  // sums of their squares up to each, for the spread about it. The tape's own wave never jumps
  // so far; hiss as loud as a worn tape's does now and then.
  // A thread keeps their memory from one piece to the next, so that a piece does not ask the
  // system for fresh pages.
  thread_local std::vector<double> thirds, sums;
  bool prepared = false;
  const auto prepare = [&] {
    if (std::exchange(prepared, true)) return;
    const auto count = static_cast<std::size_t>(n);
    thirds.resize(count);
    sums.resize(count + 1);
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 3); ++i) thirds[i] = 0.0;
    for (std::size_t i = 3; i < count; ++i)
      thirds[i] = double{x[i]} - 3.0 * x[i - 1] + 3.0 * x[i - 2] - double{x[i - 3]};
    for (std::size_t i = 0; i < count; ++i) sums[i + 1] = sums[i] + thirds[i] * thirds[i];
  };
  const auto at = [&](std::int64_t t) {
    return t < 0 || t >= n ? 0.0 : thirds[static_cast<std::size_t>(t)];
  };
  const auto size = [&](std::int64_t t) { return std::fabs(at(t)); };
  const auto energyIn = [&](std::int64_t from, std::int64_t to) {
    from = std::clamp<std::int64_t>(from, 0, n), to = std::clamp<std::int64_t>(to, from, n);
    return sums[static_cast<std::size_t>(to)] - sums[static_cast<std::size_t>(from)];
  };
  const auto cell = static_cast<std::int64_t>(std::lround(2.0 * halfCell));
  const auto around = static_cast<std::int64_t>(std::lround(kAroundCells * 2.0 * halfCell));
  const auto others = static_cast<double>(2 * (around - kJumpSamples));
  // A little lower than the test in doubles below, so that rounding drops no jump.
  const auto least = static_cast<float>(0.999 * kLeastHeight * peak);

  // The cheap test first, in the samples' own precision, a block at a time in a loop that
  // compilers turn into vectors: only the samples of a block that jump so far are looked at.
  const auto jumps = [x, least](std::int64_t t) {
    return std::fabs(x[t] - 3.0f * x[t - 1] + 3.0f * x[t - 2] - x[t - 3]) >= least;
  };
  // The samples of a block that jump that far, a bit for each, the first lowest.
  const auto jumpsIn = [&](std::int64_t from, std::int64_t to) {
    std::uint64_t found = 0;
    for (std::int64_t t = from; t < to; ++t) found |= std::uint64_t{jumps(t)} << (t - from);
    return found;
  };
  const std::int64_t from = std::max<std::int64_t>(wanted.from - start, 3);
  const std::int64_t to = std::min(wanted.to - start, n);
  for (std::int64_t block = from; block < to; block += kBlock)
    for (std::uint64_t found = jumpsIn(block, std::min(block + kBlock, to)); found != 0;
         found &= found - 1) {
      const std::int64_t t = block + std::countr_zero(found);
      prepare();
      const double z = size(t);
      if (z < kLeastHeight * peak) continue;
      bool highest = true;
      for (std::int64_t i = t - kJumpSamples; i <= t + kJumpSamples && highest; ++i)
        highest = i == t || size(i) < z || (size(i) == z && i > t);
      if (!highest) continue;
      const double rest =
          energyIn(t - around, t - kJumpSamples) + energyIn(t + kJumpSamples + 1, t + around + 1);
      const double spread = std::sqrt(std::max(rest / others, 1e-30));
      const double ratio = z / spread, height = z / peak;
      if (ratio <= kFaintStandsOut) continue;
      const bool sure = ratio > kStandsOut || (ratio > kHighStandsOut && height > kHigh);
      const double backOutOfHiss = sure ? 0.0 : kBackStandsOut * spread;
      bool back = false;
      for (std::int64_t i = t - cell; i <= t + cell && !back; ++i) {
        const bool beside = std::abs(i - t) <= kJumpSamples;
        back = at(i) * at(t) < 0.0 && (sure || !beside) &&
               size(i) > std::max((beside ? kSpikeBack : kJumpBack) * z, backOutOfHiss);
      }
      if (back) continue;
      breaks.push_back({start + t, !sure});
    }
  return breaks;
}

}  // namespace prep
