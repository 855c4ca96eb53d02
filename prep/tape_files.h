// The files on a tape, found in the bits that the decoder takes: each one behind a leader
// of at least 64 equal bits and the sync byte.
#pragma once

#include <cstdint>
#include <vector>

#include "prep/trial_decode.h"

namespace prep {

// A sync byte counts only behind a leader of at least this many equal bits: a wrong
// polarity, or noise, can also give the sync byte, but not behind a leader.
inline constexpr long kLeaderBits = 64;
// Inside a file, a run of equal bytes and then the sync byte are the file's own data, unless
// the bits broke off (a gap, or an alert) this close before the run: a file's data flows on
// cleanly, while the next file's leader follows the silence or the noise between two files.
inline constexpr long kBreakBeforeLeader = 16;

struct TapeFile {
  std::int32_t leaderStart = 0;  // offset of the extremum of the leader's first bit
  std::int32_t syncEnd = 0;      // of the extremum of the sync byte's last bit
  std::int32_t end = 0;          // of the extremum of the file's last bit
  long leaderBits = 0;
  long bytes = 0;     // whole bytes after the sync byte, to the next leader, a gap or the end
  long alerts = 0;    // long intervals where short ones were due, among them
  long doubtful = 0;  // bits behind an interval told short or long by a hair
};

// Follows the bits of one decode.
class TapeFileFinder {
 public:
  explicit TapeFileFinder(std::uint8_t sync) : sync_(sync) {}
  void take(const DecodedBit& bit);
  std::vector<TapeFile> finish();

 private:
  // Where a count stood at one bit.
  struct Mark {
    long bit = 0;
    long alerts = 0;
    long doubtful = 0;
    std::int32_t position = 0;
    long lastBreak = -1;  // the last bit that came after a gap or with an alert
  };
  struct Run {
    long length = 0;
    std::uint8_t value = 0;
    Mark start;  // its first bit
  };

  void close(const Mark& end);
  void closeAtTheEnd();

  // The last bits of a stretch of tape, where the wave ends.
  static constexpr long kTail = 2;

  std::uint8_t sync_;
  std::uint8_t shift_ = 0;
  Mark now_;  // the bit about to come, the alerts so far, the last bit's position
  // The run of equal bits after each of the last nine bits: the sync byte's and the one
  // before them.
  Run runs_[9];
  Run run_;
  std::vector<TapeFile> files_;
  Mark before_[kTail];  // the counts before each of the last bits
  bool inFile_ = false;
  Mark fileStart_;
};

}  // namespace prep
