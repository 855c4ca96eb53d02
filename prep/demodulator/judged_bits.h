// The bits along the tape from one leader to the next, as the demodulator judged them; and
// what they amount to: where the file among them ends, and which of its bytes to doubt.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "prep/demodulator/reading.h"

namespace prep {

struct JudgedBit {
  static constexpr float kSizeSteps = 4.0f;  // to the noise's standard deviation
  // Below these odds for it, as a natural logarithm, a bit is weak.
  static constexpr float kSafeOdds = 7.0f;

  bool one : 1;
  bool weak : 1;    // it may be the other bit
  bool steady : 1;  // like its neighbours, as tape is and noise is not
  bool strong : 1;  // at half the tape's level or more
  std::uint8_t size;
};

// The natural log of the odds for the bit against the other: for a bit of size z (in standard
// deviations of the noise) where the tape around it is as loud as a, 2 a z, as the demodulator
// weighs it (a no less than half of z: a bit well above its neighbours is the tape's own). A
// weak bit's are no better than the demodulator's line for weak, whatever its size: a click
// can make it big; and those of a bit that is neither steady nor strong fall short of sure.
float logOdds(JudgedBit bit, float around);

class JudgedBits {
 public:
  // The first bit will lie `period` samples behind `start`.
  JudgedBits(double start, double period) : start_(start), period_(period) {}

  std::size_t count() const { return bits_.size(); }
  // With the size of the tape's wave in the bit's cell.
  void add(JudgedBit bit, double time, float size) {
    bits_.push_back(bit);
    sizes_.push_back(size);
    if (bits_.size() % 8 == 0) byteEnds_.push_back(static_cast<std::int32_t>(time + 0.5));
  }
  // At this bit, which may be still to come, the clock may have lost the count.
  void slipAt(std::size_t bit);

  // Where the signal broke off before the run of equal bits that the last bits are in. A
  // file's own run of equal bytes has no such break; the next file's leader has.
  struct Break {
    std::size_t bit;
    enum { Short, Pause, LongPause } length;
    bool plain;  // it looks like the end of a file, and not like a dropout in one
  };
  std::optional<Break> breakBefore(double leaderStart) const;
  // A break where the signal changes too much to be the same file's, at once.
  Break breakAt(double position) const;
  // The bits from the break on are the next file's.
  void cutAt(const Break& at);

  // The file that begins with the first bit, on a tape of this level (against the noise).
  Reading file(float level) const;
  // Tape signal with data in it, from the position `from` on.
  std::vector<Stretch> dataFrom(std::int64_t from) const;

 private:
  // The bits [from, to).
  struct Run {
    std::size_t from, to;
  };
  // A faint copy of the file's own signal, the bits [from, to), behind its last loud bit.
  struct Copy {
    std::size_t from, to;
    long copied;  // the bit of the file that its first bit repeats
    double levelDb;
  };
  struct Ending {
    std::size_t signal, bytes;  // bits of signal, and whole bytes of the file
    bool open = false;          // there may be more
    bool miscounted = false;    // a bit was lost or gained, nobody knows where
    bool faded = false;         // so far that more bytes might not have been heard
    bool signalStops = false;   // nothing behind it at all
  };

  template <typename Test>
  std::vector<Run> runsOf(Test test, std::size_t atLeast, std::size_t limit) const;
  std::vector<Run> tapeRuns(std::size_t limit) const;
  std::size_t changesIn(Run run) const;
  bool equalBefore(std::size_t bit, std::size_t count) const;
  bool holdsData(Run run) const;
  float power(std::size_t from, std::size_t to) const;
  Ending signalEnd(std::size_t limit) const;
  // Of the track whose signal, to its last bit, ends as `whole` says.
  std::optional<Copy> copyBehind(const Ending& whole) const;
  Ending ending(float level, const std::optional<Copy>& copy, const Ending& whole) const;
  void noteFlaws(Reading& file) const;
  std::int32_t positionOf(std::size_t bit) const;

  double start_, period_;
  std::vector<JudgedBit> bits_;
  std::vector<float> sizes_;
  std::vector<std::int32_t> byteEnds_;
  std::vector<std::size_t> slips_;  // in order
};

}  // namespace prep
