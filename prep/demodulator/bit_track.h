// Follows the tape from one leader to the next with a bit clock, and decides and judges each
// bit as the clock comes to it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "prep/demodulator/acquisition.h"
#include "prep/demodulator/judged_bits.h"
#include "prep/wave/breaks.h"

namespace prep {

class BitTrack {
 public:
  // `breaks` are where the wave jumps, as the demodulator is given them.
  BitTrack(const Acquisition& start, const std::vector<WaveBreak>& breaks);

  // Reads on until the bits up to `time` are judged.
  void readTo(double time);
  double time() const { return cells_[slot(0)].time; }

  JudgedBits& bits() { return bits_; }
  // The healthy tape's level of late, against the noise.
  float level() const { return level_ / noise_; }

 private:
  // The clock runs this many cells ahead of the one being judged; a few stay behind it.
  static constexpr long kAhead = 96;
  static constexpr std::size_t kRing = 128;

  // Cells count from the next to be judged.
  std::size_t bitAt(long at) const { return bits_.count() + static_cast<std::size_t>(at); }
  std::size_t slot(long at) const { return bitAt(at) % kRing; }
  Cell& cell(long at) { return cells_[slot(at)]; }
  float size(long at) { return std::fabs(cell(at).middle); }

  void readCell(long at);
  void keepOnTheMiddles(long at);
  // Keeps what the ring holds of the cell, written or written again: below, beside the cell.
  // The pattern of the bits about it (its own in the middle) counts once they are all read.
  void place(long at);
  // Where kAnchor cells from `from` on have their middle: as the clock found it, and as the
  // wave has it.
  double clockedAt(long from);
  double anchorAt(long from);
  void bridgeDropouts(long at);
  std::optional<double> stepHere();
  bool beyondUsual(double step) const;
  struct Shape;
  void watchForSplice(bool weak, const Shape& shape);
  void watchTheWave(bool weak, Shape& shape);
  void watchForBreaks(bool weak);
  bool struckByClick();
  JudgedBit judge();

  const std::vector<WaveBreak>* breaks_;
  std::size_t nextBreak_ = 0;
  BitClock clock_;
  JudgedBits bits_;
  std::array<Cell, kRing> cells_{};
  // Of each cell in the ring: its size, where the clock found its middle, and the pattern of
  // the bits about it once they are read, as far as it leans the middle (kPatterns where the
  // clock did not read the cell). Each is kept twice over, so that the cells of any stretch
  // lie side by side.
  template <class T>
  struct Twice {
    std::array<T, 2 * kRing> of{};
    void set(std::size_t slot, T value) { of[slot] = of[slot + kRing] = value; }
  };
  Twice<float> sizes_;
  Twice<double> clocked_;
  Twice<std::uint8_t> leaning_;
  std::array<std::uint8_t, kRing> patterns_{};
  // The least size of so many cells from `from` on.
  float leastSize(long from, long count) const;
  float noise_;
  // Of the healthy tape: its level through the equaliser, and its swing as it is heard.
  float level_, swing_;
  double usualStep_ = 0.25, stepsSeen_ = 1.0;  // generous until the tape has shown its own
  float onBoundaries_ = 0.0f;                  // evidence that the clock is half a cell off
  double pulled_ = 0.0;                        // how far the clock was steered of late
  // The dropout the clock is in, until the tape has been healthy again for a while.
  struct Dip {
    double period;  // before it
    long cells = 0, blind = 0, healthy = 0;
    bool shifted = false;  // the clock was moved by half a cell
  };
  std::optional<Dip> dip_;
  // The wave in a cell as the healthy tape shows it for each pattern of the bits about it, and
  // how far cells stray from it: a splice that keeps the clock in step still breaks the wave.
  struct Shape {
    float middle = 0.0f, boundary = 0.0f, late = 0.0f, seen = 0.0f;
    float lean = 0.0f;  // where the middle lies against the cells either way, in cells
  };
  static constexpr long kPatternSide = 2;
  static constexpr int kPatterns = 1 << (2 * kPatternSide + 1);
  std::array<Shape, kPatterns> shapes_{};
  Shape strays_;
  int patternsKnown_ = 0;
  // Of the cells either way of the one being judged, and its own: their mean size, and the least.
  float aroundMean_ = 0.0f, aroundLeast_ = 0.0f;
};

}  // namespace prep
