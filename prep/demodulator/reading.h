// A file on the tape as one way of preparing the recording reads it. Positions count samples
// of the prepared signal from its first, which lies at the start of the recording.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "prep/recording/positions.h"
#include "prep/recording/tape_analysis.h"

namespace prep {

// Less than a header behind the sync byte is no file.
inline constexpr std::int32_t kLeastBytes = 4;

// The log-odds of each bit of a file, in their order (above 0: a one): given, or worked out the
// first time they are asked for. Only several takes of a tape are weighed bit by bit, and the odds
// of a file take as much room as the file eight times over.
class BitOdds {
 public:
  explicit BitOdds(std::function<std::vector<float>()> workOut) : workOut_(std::move(workOut)) {}
  explicit BitOdds(std::vector<float> values)
      : BitOdds([given = std::move(values)]() mutable { return std::move(given); }) {}

  const std::vector<float>& values() const {
    std::call_once(workedOut_, [this] { values_ = std::exchange(workOut_, nullptr)(); });
    return values_;
  }

 private:
  mutable std::once_flag workedOut_;
  mutable std::vector<float> values_;
  mutable std::function<std::vector<float>()> workOut_;
};

// Why bytes are in doubt.
enum class Doubt : std::uint8_t {
  Weak,           // the demodulator's decisions were weak: a dropout, a click
  ClockLost,      // it may have miscounted the bits: every later byte may be shifted
  Miscounted,     // the file ends inside a byte, and nothing shows where a bit was lost
  WeakSync,       // it had to guess where the sync byte lies
  Alert,          // the decoder met a long interval where a short one was due
  Marginal,       // it told an interval short or long by a hair
  Disagreement,   // the two ways read different bytes
  OpenEnd,        // the signal does not end as a file does: bytes may be missing
  OpenStart,      // tape signal runs into the leader: this may be the rest of another file
  RecordingEnds,  // the recording stops inside the file's signal: bytes may be missing
  TakesDisagree,  // takes of the tape read different bits here, each of them sure
};

// How a file's signal ended.
enum class FileEnd : std::uint8_t {
  Plain,          // its bits stopped, and the signal with them
  Fade,           // it faded so far that more bytes might not have been heard
  Gap,            // a pause, and another file
  NextLeader,     // another file's leader at once
  RecordingEnds,  // the recording stops inside its signal
};

// The bytes [first, last] behind the sync byte, from `position` on, are in doubt.
struct Flaw {
  static constexpr std::int32_t kToTheEnd = std::numeric_limits<std::int32_t>::max();
  Doubt doubt;
  std::int32_t position;
  std::int32_t first;
  std::int32_t last = kToTheEnd;
  // Where several takes of the tape are merged: the takes (a bit for each, the first lowest)
  // that were weak here, or that read otherwise than the merge.
  std::uint32_t takes = 0;
};

inline bool byFirstByte(const Flaw& a, const Flaw& b) { return a.first < b.first; }

// Print-through: on the reel each layer of tape magnetises the layers beside it a little, so
// the recording carries a faint copy of the tape a turn of the reel before and behind.
struct PrintThrough {
  Stretch where;           // in the prepared signal
  std::size_t copies = 0;  // the file whose signal it repeats, among the tape's files
  double levelDb = 0.0;    // against that file's level
  std::int64_t lead = 0;   // samples by which it comes before what it copies (behind: below 0)
};

struct Reading {
  std::int32_t leaderStart = 0;  // the leader's first bit
  std::int32_t syncEnd = 0;      // the sync byte's last bit
  std::int32_t end = 0;          // the last bit of the last whole byte
  FileEnd ending = FileEnd::Plain;
  long leaderBits = 0;
  bool inverted = false;
  std::vector<std::uint8_t> bytes;  // behind the sync byte, the header bytes included
  std::vector<Flaw> flaws;          // in the order of their first bytes
  long alerts = 0;                  // places where the count of bits broke, or may have
  long weak = 0;                    // bits decided by a narrow margin
  // The demodulator's bit clock: where the last bit of each byte lies.
  std::vector<std::int32_t> byteEnds;
  // The demodulator's odds of each bit of the bytes, so that several takes of the tape can be
  // weighed against each other bit by bit. A filtered wave's reading has none: its decoder says
  // only where it met trouble. The search copies a reading several times over; they share its
  // odds.
  std::shared_ptr<const BitOdds> odds;
  // The level of its leader in the recording, where the demodulator read it (0: not known).
  double level = 0.0;
  // A faint copy of its own signal behind its last byte, which is not the file's.
  std::optional<PrintThrough> copyBehind;

  std::int32_t size() const { return static_cast<std::int32_t>(bytes.size()); }
  // Bytes may be missing behind the last, or before the first.
  Flaw openEnd() const { return {Doubt::OpenEnd, end, size()}; }
  Flaw openStart() const { return {Doubt::OpenStart, leaderStart, 0}; }
  void doubt(const Flaw& flaw) {
    flaws.push_back(flaw);
    std::stable_sort(flaws.begin(), flaws.end(), byFirstByte);
  }
  // Where a byte begins: by the bit clock, or else in proportion.
  std::int32_t positionOf(std::int32_t byte) const {
    if (byte <= 0) return syncEnd;
    if (byte >= size()) return end;
    if (!byteEnds.empty()) return byteEnds[static_cast<std::size_t>(byte - 1)];
    return static_cast<std::int32_t>(syncEnd + std::int64_t{end - syncEnd} * byte / size());
  }
};

}  // namespace prep
