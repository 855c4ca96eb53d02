// The decoder of tarn itself, run over a prepared wave: every bit it takes, where it took it,
// and where it met what an operator would have been alerted to.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/settings.h"
#include "decoder/bit_recovery.h"

namespace prep {

struct DecodedBit {
  std::int32_t position;  // the extremum that carried the bit
  std::uint8_t value;
  // The interval before it was long where a short one was due: a bit read wrong, or the
  // start of a new stretch of tape.
  bool alert;
  // Before it the wave stood still for longer than a tape ever does between two turns.
  bool afterGap;
  // An interval that led to it was short or long by a hair, or was none that a tape has.
  bool doubtful = false;
};

// The settings of tarn that fit a recording whose half cell is `halfCell` samples.
struct DecoderFit {
  int N, MIN, GL;
};
DecoderFit fitDecoder(double halfCell);

// How often the decoder met each interval between two extrema, in twelfths of a half cell
// (samples, in a prepared recording) up to three half cells.
inline constexpr int kBinsPerHalfCell = 12;
using Intervals = std::array<long, 3 * kBinsPerHalfCell + 1>;
// The intervals that are clearly short or clearly long. Between them lies N (17): a little
// more noise and an interval there is read the other way.
constexpr bool clearInterval(int bin) { return (bin >= 7 && bin <= 14) | (bin >= 21 && bin <= 30); }

// tarn's settings for a wave whose half cell is `halfCell` samples, as a trial runs it: with a
// sync byte that no byte is, so that the assembler never writes and the decoder never stops to
// alert anyone.
Settings trialSettings(double halfCell);

// The wave comes in blocks. The decoder's state is program-wide, so it is set up for each
// block and put by after it: any number of trials can be under way, in one thread.
class TrialDecode {
 public:
  // The decoder runs with the settings `core`; the wave's first sample has the position
  // `start`.
  TrialDecode(const Settings& core, double halfCell, std::int64_t start = 0);

  // The bits that the next block completes, valid until the next call.
  std::span<const DecodedBit> take(std::span<const std::uint8_t> block);
  const Intervals& intervals() const { return intervals_; }

 private:
  [[noreturn]] void decodeWindow();

  Settings core_;
  double halfCell_;
  std::vector<std::uint8_t> window_;  // from where the next search starts
  // The window's position, and where in it the next search starts and the last one ended.
  std::int32_t start_, next_ = 0, last_ = 0;
  bool begun_ = false, afterGap_ = true, doubtful_ = false;
  BitState state_ = BitState::WaitZero;
  std::vector<DecodedBit> bits_;
  Intervals intervals_{};
};

}  // namespace prep
