// Follows the tape from one leader to the next with a bit clock, and decides and judges each
// bit as the clock comes to it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "prep/common/beside.h"
#include "prep/demodulator/acquisition.h"
#include "prep/demodulator/judged_bits.h"
#include "prep/demodulator/splice_watch.h"
#include "prep/wave/breaks.h"

namespace prep {

class BitTrack {
 public:
  // `breaks` are where the wave jumps, as the demodulator is given them; the track's watch for
  // splices follows it in `beside`.
  BitTrack(const Acquisition& start, const std::vector<WaveBreak>& breaks, Beside* beside);

  // Reads on until the bits up to `time` are judged.
  void readTo(double time);
  double time() const { return cells_[slot(0)].time; }

  // The bits judged so far, without the watch's findings, and with them: then the watch has
  // caught up.
  JudgedBits& bits() { return bits_; }
  JudgedBits& watchedBits();
  // The healthy tape's level of late, against the noise.
  float level() const { return level_ / noise_; }

 private:
  static constexpr long kAhead = track::kAhead;
  static constexpr std::size_t kRing = track::kRing;
  // The watch is handed the bits so many at a time, or more: a few times what the demodulator
  // reads at a time, which a log has room for beyond them.
  static constexpr std::size_t kStepsHandedOn = 4096, kStepsReadAtOnce = 1024;

  // Cells count from the next to be judged.
  std::size_t bitAt(long at) const { return bits_.count() + static_cast<std::size_t>(at); }
  std::size_t slot(long at) const { return bitAt(at) % kRing; }
  Cell& cell(long at) { return cells_[slot(at)]; }
  float size(long at) const { return std::fabs(cells_[slot(at)].middle); }

  void readCell(long at);
  void keepOnTheMiddles(long at);
  // Where kAnchor cells from `from` on have their middle, as the clock found it.
  double clockedAt(long from);
  void bridgeDropouts(long at);
  bool struckByClick();
  JudgedBit judge();
  // Hands what the watch has still to see on.
  void handOn();

  BitClock clock_;
  JudgedBits bits_;
  std::array<Cell, kRing> cells_{};
  float noise_;
  // Of the healthy tape: its level through the equaliser, and its swing as it is heard.
  float level_, swing_;
  float onBoundaries_ = 0.0f;  // evidence that the clock is half a cell off
  double pulled_ = 0.0;        // how far the clock was steered of late
  // The dropout the clock is in, until the tape has been healthy again for a while.
  struct Dip {
    double period;  // before it
    long cells = 0, blind = 0, healthy = 0;
    bool shifted = false;  // the clock was moved by half a cell
  };
  std::optional<Dip> dip_;
  const std::vector<WaveBreak>* breaks_;  // as the demodulator has them
  std::size_t breaksHanded_;              // to the watch
  std::shared_ptr<SpliceWatch> watch_;
  Beside* beside_;
  bool started_ = false;  // the first bit is to be judged: what the watch sees goes in a log
  SpliceWatch::Log log_;
  std::size_t slipsTaken_ = 0;  // of the watch's
};

}  // namespace prep
