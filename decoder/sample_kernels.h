// The wide comparisons of the extremum search: pure functions over samples in memory, which
// answer for 64 steps of the signal at once, one bit for each, the first step lowest.
//
// Step i leads from sample i to sample i + 1. Where the signal turns, sample i is the last of
// the extremum's plateau, and the verification window begins at sample i + 2.
#pragma once

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kernel {

using Samples = std::span<const std::uint8_t>;
using StepBits = std::uint64_t;

inline constexpr std::size_t kSteps = 64;

// The samples that the kernels read for kSteps steps with a window of that length behind each.
constexpr std::size_t samplesRead(std::size_t windowLength) { return kSteps + 1 + windowLength; }

// A word to or from the order in memory that has its lowest byte first.
constexpr std::uint64_t littleEndian(std::uint64_t word) {
  return std::endian::native == std::endian::little ? word : __builtin_bswap64(word);
}

namespace detail {

// Sixteen signed bytes: one register wherever the processor has vectors. A comparison gives
// -1 in the lanes where it holds and 0 in the others.
using Lanes = std::int8_t __attribute__((vector_size(16)));
inline constexpr std::size_t kLanes = sizeof(Lanes);
inline constexpr std::size_t kVectors = kSteps / kLanes;

// With this bit flipped, samples compare as signed bytes in their own order.
inline constexpr std::int8_t kSignBit = -128;

inline Lanes lanesAt(Samples samples, std::size_t first) {
  assert(first + kLanes <= samples.size());
  Lanes lanes;
  std::memcpy(&lanes, samples.data() + first, kLanes);
  return lanes;
}

// One bit for each lane, set where it is negative.
inline StepBits signsOf(Lanes lanes) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(lanes)));
#else
  // The product gathers the sign bits of eight bytes in its highest byte.
  constexpr std::uint64_t kSigns = 0x8080808080808080, kGather = 0x0002040810204081;
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, kLanes);
  return (littleEndian(halves[0]) & kSigns) * kGather >> 56 |
         (littleEndian(halves[1]) & kSigns) * kGather >> 56 << 8;
#endif
}

}  // namespace detail

// A step that neither rises nor falls stays on its plateau.
struct Slopes {
  StepBits rises;
  StepBits falls;
};
inline Slopes slopesOf(Samples samples) {
  using namespace detail;
  Slopes slopes{0, 0};
  for (std::size_t i = 0; i < kSteps; i += kLanes) {
    const Lanes from = lanesAt(samples, i) ^ kSignBit;
    const Lanes to = lanesAt(samples, i + 1) ^ kSignBit;
    slopes.rises |= signsOf(to > from) << i;
    slopes.falls |= signsOf(to < from) << i;
  }
  return slopes;
}

// The steps that leave an extremum: a fall after a rise, a rise after a fall, whatever the
// plateau between the two.
struct Turns {
  StepBits maxima;
  StepBits minima;
};
// `falling` is the way the signal last went before these steps, and is left as it last went
// in them.
inline Turns turnsOf(Slopes slopes, bool& falling) {
  const auto [rises, falls] = slopes;
  // In this subtraction a fall borrows, a plateau hands the borrow on and a rise ends it: at
  // each rise or fall the difference has a 1 when the step before the plateau rose.
  const StepBits afterRise = rises - falls - falling;
  if (rises != falls) falling = falls > rises;  // the highest bit is the last step
  return {falls & afterRise, rises & ~afterRise};
}

// The verification of a turn: it is rejected when `rejectAt` or more of the `length` samples
// of its window lie beyond the extremum.
struct Window {
  std::uint16_t length;
  std::int16_t rejectAt;
  bool operator==(const Window&) const = default;
};
// verifiedOf counts in signed bytes.
inline constexpr std::uint16_t kLongestWindow = 126;

// The steps whose window would not reject them: a rise taken as leaving a minimum, any other
// step as leaving a maximum. The window is no longer than kLongestWindow.
inline StepBits verifiedOf(Samples samples, Window window) {
  using namespace detail;
  assert(window.length <= kLongestWindow);
  const auto tolerated =
      static_cast<std::int8_t>(std::clamp(window.rejectAt - 1, -1, +kLongestWindow));
  // The lanes of a minimum are turned upside down, so that beyond is above in all of them.
  Lanes flip[kVectors], extremum[kVectors], spare[kVectors];
  for (std::size_t v = 0; v < kVectors; ++v) {
    const Lanes from = lanesAt(samples, v * kLanes) ^ kSignBit;
    const Lanes rises = (lanesAt(samples, v * kLanes + 1) ^ kSignBit) > from;
    flip[v] = rises ^ kSignBit;
    extremum[v] = from ^ rises;
    spare[v] = Lanes{} + tolerated;
  }
  for (std::size_t k = 0; k < window.length; ++k)
    for (std::size_t v = 0; v < kVectors; ++v)
      spare[v] += (lanesAt(samples, v * kLanes + 2 + k) ^ flip[v]) > extremum[v];
  StepBits rejected = 0;
  for (std::size_t v = 0; v < kVectors; ++v) rejected |= signsOf(spare[v]) << v * kLanes;
  return ~rejected;
}

// True only when the window can reject none of `turns`, for the signal runs on so long after
// each that too few samples remain to come back. `following` are the turns of the next kSteps
// steps. On a smooth signal this spares the work of verifiedOf.
inline bool surelyVerified(StepBits turns, StepBits following, Window window) {
  // With no turn in this many steps after it, that many samples of its window are not beyond.
  const int calm = std::max(window.length - window.rejectAt + 1, 1);
  if (window.rejectAt <= 0 || calm >= static_cast<int>(kSteps)) return false;
  const StepBits calmSteps = (StepBits{1} << calm) - 1;
  // The product lays calmSteps behind every turn; it is exact up to the first turn it covers.
  const StepBits crowded = turns & (turns << 1) * calmSteps;
  const StepBits lastTurns = turns >> (kSteps - calm), nextTurns = following & calmSteps;
  return (crowded | std::min(lastTurns, nextTurns)) == 0;
}

}  // namespace kernel
