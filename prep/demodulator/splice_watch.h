// Watches the bit track for splices, and samples that the sound card lost or played twice:
// where the clock's phase steps, where the wave in a cell takes a shape that no pattern of bits
// gives on this tape, and where the wave jumps. What it finds are the bits at which the count
// may have slipped; nothing the track does waits for them, so the watch may follow the track on
// a thread of its own, from what the track hands it.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "prep/demodulator/bit_clock.h"
#include "prep/wave/breaks.h"

namespace prep {

namespace track {

// The clock runs this many cells ahead of the one being judged, and a ring holds them with a few
// behind it.
inline constexpr long kAhead = 96;
inline constexpr std::size_t kRing = 128;
// Below this share of the level the tape is in a dropout. Beyond the cells of either edge, so
// many healthy ones anchor what lies between them.
inline constexpr float kHealthy = 0.6f;
inline constexpr long kEdge = 2, kAnchor = 6;
// The clock was blind in a dropout of so many cells below the hiss.
inline constexpr long kBlindCells = 8;
// The bits over which the healthy tape's figures are averaged.
inline constexpr float kAveraged = 256.0f;
// The cells either way by which a cell is judged.
inline constexpr long kSide = 4;

// The mean size of the kSide cells before a cell and of those after it, by their sizes from it.
struct Sides {
  float before = 0.0f, after = 0.0f;
};
template <class SizeAt>
Sides sidesOf(SizeAt size) {
  Sides sides;
  for (long i = 1; i <= kSide; ++i) {
    sides.before += size(-i) / kSide;
    sides.after += size(i) / kSide;
  }
  return sides;
}

}  // namespace track

// What the watch needs of a cell.
struct WatchedCell {
  double time = 0.0;  // of its middle
  float middle = 0.0f, boundary = 0.0f, late = 0.0f;
  bool steered = false;

  // Field by field, as the clock wrote the cell: a copy in one piece would wait for those
  // stores to be done.
  static WatchedCell of(const Cell& cell) {
    WatchedCell watched;
    watched.time = cell.time;
    watched.middle = cell.middle;
    watched.boundary = cell.boundary;
    watched.late = cell.late;
    watched.steered = cell.steered;
    return watched;
  }
};

class SpliceWatch {
 public:
  // A bit judged, with the cell the clock read just before: the track's figures then.
  struct Step {
    WatchedCell read;
    double period = 0.0;  // of the clock
    float level = 0.0f;   // of the healthy tape
    bool weak = false, inDip = false;
  };
  // A dropout that the clock came through while it read a step's cell `read`: `cells` of the
  // cells from `first` to `end` cells behind the anchors, `first` to `last` read again.
  struct Bridge {
    std::size_t step;  // in the log
    std::size_t first, end, last;
    WatchedCell read;  // the step's cell as the clock read it, before it was read again
    double cells, dipPeriod;
    long dipCells, blind;
    bool sure;              // as far as the count across it tells
    std::size_t readAgain;  // where in the log the cells read again begin
  };
  // The steps of a log. They are written past this core's caches, straight to where the watch's
  // thread reads them: a log written again would otherwise wait, line by line, for the core that
  // read it last to let go of it.
  class Steps {
   public:
    void reserve(std::size_t count) {
      if (words_.size() < count * kWords) words_.resize(count * kWords);
    }
    void push(const Step& step);
    // Makes the steps pushed seen by the thread the log is handed to, as it is handed on.
    static void handOn();
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Step operator[](std::size_t i) const {
      Step step;
      std::memcpy(static_cast<void*>(&step), &words_[i * kWords], sizeof step);
      return step;
    }
    void clear() { count_ = 0; }

   private:
    static_assert(std::is_trivially_copyable_v<Step> && sizeof(Step) % sizeof(long long) == 0);
    static constexpr std::size_t kWords = sizeof(Step) / sizeof(long long);
    std::vector<long long> words_;
    std::size_t count_ = 0;
  };

  // What the track hands on, in its order, with the jumps in the wave found since the last.
  struct Log {
    Steps steps;
    std::vector<Bridge> bridges;
    std::vector<WatchedCell> cells;
    std::vector<WaveBreak> breaks;
  };

  // On a tape with this hiss, through the equaliser.
  explicit SpliceWatch(float noise) : noise_(noise) {}

  // Before the first bit is judged: the cells the clock read, the cells before the first,
  // and a dropout it came through meanwhile.
  void read(const WatchedCell& cell);
  void write(std::size_t bit, const WatchedCell& cell);
  void placeFrom(std::size_t from, std::size_t last);
  void bridged(const Bridge& bridge, const WatchedCell* readAgain, double period);
  // Then the bits as they are judged.
  void take(const Log& log);

  // The bits at which the count may have slipped, as they were found.
  const std::vector<std::size_t>& slips() const { return slips_; }

  // A log that was taken comes back, emptied, for the track to write into again: its steps are
  // written past the caches, so the track need not wait for this thread to let go of them.
  void handBack(Log log);
  Log emptyLog();

 private:
  static constexpr std::size_t kRing = track::kRing;
  static constexpr long kPatternSide = 2;
  static constexpr int kPatterns = 1 << (2 * kPatternSide + 1);

  // Cells count from the next to be judged.
  std::size_t bitAt(long at) const { return judged_ + static_cast<std::size_t>(at); }
  std::size_t slot(long at) const { return bitAt(at) % kRing; }
  long ahead(std::size_t bit) const { return static_cast<long>(bit - judged_); }
  const WatchedCell& cell(long at) const { return cells_[slot(at)]; }
  float size(long at) const { return sizes_.of[slot(at)]; }

  // Keeps what the ring holds of the cell, written or written again: below, beside the cell.
  // The pattern of the bits about it (its own in the middle) counts once they are all read.
  void place(long at);
  float leastSize(long from, long count) const;
  // Where kAnchor cells from `from` on have their middle: as the clock found it, and as the
  // wave has it.
  double clockedAt(long from) const;
  double anchorAt(long from, double period) const;
  std::optional<double> stepHere(const Step& step) const;
  bool beyondUsual(double step) const;
  struct Shape;
  // Of the cells either way of the one being judged, and its own: their mean size, and the least.
  struct Around {
    float mean, least;
  };
  Around around() const;
  void watchForSplice(const Step& step, const Shape& shape);
  void watchTheWave(const Step& step, const Around& around, Shape& shape);
  void watchForBreaks(const Step& step, const Around& around);
  void judged(const Step& step);

  std::vector<WaveBreak> breaks_;
  std::size_t nextBreak_ = 0;
  float noise_;
  std::size_t judged_ = 0, read_ = 0;  // the bits judged, and the cells read
  std::vector<std::size_t> slips_;
  std::mutex spareLock_;
  std::vector<Log> spares_;
  std::array<WatchedCell, kRing> cells_{};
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

  double usualStep_ = 0.25, stepsSeen_ = 1.0;  // generous until the tape has shown its own
  // The wave in a cell as the healthy tape shows it for each pattern of the bits about it, and
  // how far cells stray from it: a splice that keeps the clock in step still breaks the wave.
  struct Shape {
    float middle = 0.0f, boundary = 0.0f, late = 0.0f, seen = 0.0f;
    float lean = 0.0f;  // where the middle lies against the cells either way, in cells
  };
  std::array<Shape, kPatterns> shapes_{};
  Shape strays_;
  int patternsKnown_ = 0;
};

}  // namespace prep
