#include "prep/wave/breaks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Of `count` third differences `z`, a bit for each that is at least `least` and stands out of
// the spread about it as a faint jump does; `sum` holds the sums of their squares up to each.
// In loud hiss many samples jump far enough, and few of them stand out. Both tests are made for
// two samples at a time, side by side in one vector: `z` and `sum` go on for one more sample.
std::uint64_t standingOut(const double* z, const double* sum, std::int64_t count,
                          std::int64_t around, double least) {
  using Two = double __attribute__((vector_size(2 * sizeof(double))));
  const double others = static_cast<double>(2 * (around - kJumpSamples));
  const double leastSquared = least * least, faintSquared = kFaintStandsOut * kFaintStandsOut;
  const double lowestRest = 1e-30 * others;
  const auto load = [](const double* at) {
    Two two;
    std::memcpy(&two, at, sizeof two);
    return two;
  };
  std::uint64_t found = 0;
  for (std::int64_t i = 0; i < count; i += 2) {
    const Two rest = (load(sum + i - kJumpSamples) - load(sum + i - around)) +
                     (load(sum + i + around + 1) - load(sum + i + kJumpSamples + 1));
    const Two zz = load(z + i), squared = zz * zz;
    const Two spread = rest < lowestRest ? lowestRest : rest;
    const auto out = (squared >= leastSquared) & (squared * others > faintSquared * spread);
    found |= static_cast<std::uint64_t>(out[0] & 1) << i | static_cast<std::uint64_t>(out[1] & 1)
                                                               << (i + 1);
  }
  return count < 64 ? found & ((std::uint64_t{1} << count) - 1) : found;
}

}  // namespace

std::vector<WaveBreak> findBreaks(std::span<const float> frames, std::int64_t start,
                                  FrameStretch wanted, double halfCell, double peak) {
  std::vector<WaveBreak> breaks;
  const auto n = static_cast<std::int64_t>(frames.size());
  if (peak <= 0.0) return breaks;
  const float* x = frames.data();
  const auto cell = static_cast<std::int64_t>(std::lround(2.0 * halfCell));
  const auto around = static_cast<std::int64_t>(std::lround(kAroundCells * 2.0 * halfCell));
  const auto others = static_cast<double>(2 * (around - kJumpSamples));
  // A little lower than the test in doubles below, so that rounding drops no jump.
  const auto least = static_cast<float>(0.999 * kLeastHeight * peak);

  // Once a sample jumps far enough to be a jump, the third difference of every sample and the
  // sums of their squares up to each, for the spread about it; before the first sample and
  // behind the last the sums stand still. The tape's own wave never jumps so far; hiss as loud
  // as a worn tape's does now and then. A thread keeps their memory from one piece to the next,
  // so that a piece does not ask the system for fresh pages.
  thread_local std::vector<double> thirds, sums;
  const auto pad = static_cast<std::size_t>(around + 1);
  bool prepared = false;
  const auto prepare = [&] {
    if (std::exchange(prepared, true)) return;
    const auto count = static_cast<std::size_t>(n);
    // One more of each, for the vectors' last pair.
    thirds.resize(count + 1);
    sums.resize(count + 2 * pad + 2);
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 3); ++i) thirds[i] = 0.0;
    for (std::size_t i = 3; i < count; ++i)
      thirds[i] = double{x[i]} - 3.0 * x[i - 1] + 3.0 * x[i - 2] - double{x[i - 3]};
    thirds[count] = 0.0;
    std::fill(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(pad) + 1, 0.0);
    for (std::size_t i = 0; i < count; ++i)
      sums[pad + i + 1] = sums[pad + i] + thirds[i] * thirds[i];
    std::fill(sums.begin() + static_cast<std::ptrdiff_t>(pad + count) + 1, sums.end(),
              sums[pad + count]);
  };
  const auto at = [&](std::int64_t t) {
    return t < 0 || t >= n ? 0.0 : thirds[static_cast<std::size_t>(t)];
  };
  const auto size = [&](std::int64_t t) { return std::fabs(at(t)); };
  // The squares of the third differences about `t`, those of the jump's own samples left out.
  const auto restAbout = [&](std::int64_t t) {
    const double* sum = sums.data() + pad;
    return (sum[t - kJumpSamples] - sum[t - around]) +
           (sum[t + around + 1] - sum[t + kJumpSamples + 1]);
  };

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
  // Of those, the ones that also stand out of the spread about them.
  const auto standOutIn = [&](std::int64_t from, std::int64_t to) {
    return standingOut(thirds.data() + from, sums.data() + pad + from, to - from, around,
                       kLeastHeight * peak);
  };
  const std::int64_t from = std::max<std::int64_t>(wanted.from - start, 3);
  const std::int64_t to = std::min(wanted.to - start, n);
  for (std::int64_t block = from; block < to; block += kBlock) {
    const std::int64_t end = std::min(block + kBlock, to);
    if (jumpsIn(block, end) == 0) continue;
    prepare();
    for (std::uint64_t found = standOutIn(block, end); found != 0; found &= found - 1) {
      const std::int64_t t = block + std::countr_zero(found);
      const double z = size(t);
      bool highest = true;
      for (std::int64_t i = t - kJumpSamples; i <= t + kJumpSamples && highest; ++i)
        highest = i == t || size(i) < z || (size(i) == z && i > t);
      if (!highest) continue;
      const double spread = std::sqrt(std::max(restAbout(t) / others, 1e-30));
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
  }
  return breaks;
}

}  // namespace prep
