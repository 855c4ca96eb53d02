// The files on a tape, found in the bits that the decoder takes: each one behind a leader
// of at least 64 equal bits and the sync byte, up to the next leader, a gap or the end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "prep/demodulator/file_limits.h"
#include "prep/demodulator/reading.h"
#include "prep/wave/trial_decode.h"

namespace prep {

// Follows the bits of one decode.
class TapeFileFinder {
 public:
  static constexpr long kBreakBits = static_cast<long>(kBreakBeforeLeader.bits());

  explicit TapeFileFinder(std::uint8_t sync) : sync_(sync) {}
  void take(std::span<const DecodedBit> bits);
  std::vector<Reading> finish();

 private:
  // The open file as far as its bytes are whole.
  struct Extent {
    std::size_t bytes = 0, flaws = 0;
    long alerts = 0, weak = 0;
    std::int32_t end = 0;
  };
  // A run of equal bits.
  struct Run {
    long first = 0;  // its first bit
    std::int32_t position = 0;
    bool afterBreak = false;
    Extent before;
  };

  void take(const DecodedBit& bit);
  void noteFlaw(const DecodedBit& bit);
  void open(std::int32_t syncEnd);
  void close(const Extent& extent);

  std::uint8_t sync_;
  std::uint64_t recent_ = 0;  // the last bits, the newest lowest
  long bit_ = 0;              // the one about to come
  long lastBreak_ = -1 - kBreakBits;
  Run run_;
  Run leader_;          // the last run long enough for a leader
  long leaderEnd_ = 0;  // behind its last bit so far
  std::vector<Reading> files_;
  bool inFile_ = false;
  long fileStart_ = 0;
  Extent whole_;
};

}  // namespace prep
