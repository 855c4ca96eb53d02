#include "prep/demodulator/demodulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "prep/demodulator/acquisition.h"
#include "prep/demodulator/bit_track.h"
#include "prep/demodulator/file_limits.h"
#include "prep/demodulator/print_through.h"

namespace prep {

namespace {

using Break = JudgedBits::Break;
using Sync = Acquisition::Sync;

// The bits read at a time, and those behind the clock that stay at hand.
constexpr double kStepBits = 1024, kKeptBits = 32;
constexpr double kNever = std::numeric_limits<double>::infinity();

class Demodulator {
 public:
  Demodulator(SignalWindow& signal, const PreparedLeader& first, TapeKind kind,
              const std::vector<WaveBreak>& breaks, bool watchBeside)
      : signal_(signal),
        breaks_(breaks),
        period_(2.0 * first.halfCell()),
        start_(beforeAnyLeader(signal, first, kind)),
        watch_(watchBeside),
        track_(start_, breaks, &watch_) {}

  void meet(const PreparedLeader& leader, TapeKind kind) {
    const double from = acquisitionStart(leader);
    if (inFile() && from < start_.syncEnd) return;  // the rest of a leader cut by a dropout
    readTo(from);
    std::optional<Break> broke = inFile() ? track_.bits().breakBefore(leader.first) : std::nullopt;
    // A leader far louder than the file is another file's: this one may be a faint copy of it,
    // or a file that the louder one was recorded over, whose end nothing shows.
    const bool recordedOver =
        inFile() && !broke && leader.level * kFaintCopyLevel > leader_.level && leader_.level > 0.0;
    if (recordedOver) broke = track_.bits().breakAt(leader.first);
    if (inFile() && !broke) return;
    const Acquisition found = acquire(signal_, leader, kind);
    if (broke && !endsTheFile(*broke, found)) return;
    finishTrack(broke, leader.first, recordedOver);
    start_ = found;
    track_ = BitTrack(found, breaks_, &watch_);
    leader_ = leader;
    openStart_ = broke && !broke->plain;
  }

  Demodulation finish(double end) {
    readTo(end + 8 * period_);
    finishTrack(std::nullopt, kNever);
    return std::move(result_);
  }

 private:
  bool inFile() const { return start_.sync != Sync::None; }
  double halfCell() const { return period_ / 2.0; }

  // Equal bits behind a break may still be the file's own: the shorter the break, the more
  // clearly a sync byte must follow them.
  bool endsTheFile(const Break& broke, const Acquisition& next) const {
    if (broke.length == Break::LongPause) return true;
    if (broke.length == Break::Pause)
      return next.sync == Sync::Sure || (next.sync == Sync::Guessed && broke.plain);
    return next.sync == Sync::Sure && (broke.plain || next.inverted == start_.inverted);
  }

  void readTo(double time) {
    for (double to = track_.time(); to < time;) {
      to = std::min(to + kStepBits * period_, time);
      track_.readTo(to);
      signal_.forget(static_cast<std::int64_t>(to - kKeptBits * period_));
    }
  }

  // A leader that leads to nothing, close behind a file that ends in equal bytes, may be more
  // of them.
  void doubtTheFileBeforeTone() {
    if (result_.files.empty()) return;
    Reading& file = result_.files.back();
    const std::uint8_t last = file.bytes.back();
    if (leader_.first < file.end + kNearBehind.samples(halfCell()) &&
        (last == 0x00 || last == 0xFF) &&
        std::count(file.bytes.end() - kLeastBytes, file.bytes.end(), last) == kLeastBytes)
      file.doubt(file.openEnd());
  }

  void finishTrack(const std::optional<Break>& broke, double nextLeader,
                   bool recordedOver = false) {
    JudgedBits& bits = track_.watchedBits();
    if (broke) bits.cutAt(*broke);
    Reading file = inFile() ? bits.file(track_.level()) : Reading{};
    const std::vector<Stretch> data =
        bits.dataFrom(file.copyBehind ? file.copyBehind->where.to : file.end);
    result_.unread.insert(result_.unread.end(), data.begin(), data.end());
    // Behind a tone, a sync byte is soon guessed into the noise.
    if (file.size() < kLeastBytes || (start_.sync == Sync::Guessed && bits.dataFrom(0).empty())) {
      if (nextLeader > leader_.last + kSecond.samples(halfCell())) doubtTheFileBeforeTone();
      return;
    }

    file.leaderStart = static_cast<std::int32_t>(std::ceil(leader_.first));
    file.level = leader_.level;
    file.leaderBits = std::lround((file.syncEnd - leader_.first) / (2.0 * leader_.halfCell())) - 7;
    file.inverted = start_.inverted;
    if (broke && file.ending != FileEnd::Fade)
      file.ending = broke->length == Break::Short ? FileEnd::NextLeader : FileEnd::Gap;
    if (openStart_) file.doubt(file.openStart());
    if (start_.sync == Sync::Guessed) {
      file.doubt({Doubt::WeakSync, file.syncEnd, 0});
      ++file.alerts;
    }
    // Data without a leader of its own, or a "file" so soon, may be the rest of this one.
    if (!data.empty() || (broke && !broke->plain) || recordedOver) file.doubt(file.openEnd());
    result_.files.push_back(std::move(file));
  }

  SignalWindow& signal_;
  const std::vector<WaveBreak>& breaks_;
  double period_;
  // The track, and how it began.
  Acquisition start_;
  Beside watch_;  // where each track's watch for splices follows it
  BitTrack track_;
  PreparedLeader leader_;
  bool openStart_ = false;
  Demodulation result_;
};

}  // namespace

Demodulation demodulate(SignalWindow& signal, std::int64_t length,
                        std::span<const PreparedLeader> leaders, TapeKind kind,
                        const std::vector<WaveBreak>& breaks, int threads) {
  Demodulator demodulator(signal, leaders.front(), kind, breaks, threads > 1);
  for (const PreparedLeader& leader : leaders) demodulator.meet(leader, kind);
  return demodulator.finish(static_cast<double>(length));
}

}  // namespace prep
