#include "prep/framer/tape_files.h"

#include <algorithm>
#include <utility>

namespace prep {

namespace {
// Alerts no more bytes apart than this are one place.
constexpr std::int32_t kOnePlace = 4;
}  // namespace

void TapeFileFinder::take(std::span<const DecodedBit> bits) {
  for (const DecodedBit& bit : bits) take(bit);
}

inline void TapeFileFinder::take(const DecodedBit& bit) {
  if (bit.afterGap | bit.alert | bit.doubtful) [[unlikely]] {
    if (bit.afterGap || bit.alert) lastBreak_ = bit_;
    // A gap ends the file's data: what follows is another stretch of tape.
    if (bit.afterGap && inFile_) close(whole_);
    if (bit.afterGap) leaderEnd_ = 0;
    if (inFile_) noteFlaw(bit);
  }
  // A leader read in step gives zeros; read half a cell out of step, as the decoder does
  // when it meets the leader at a maximum, it gives ones until the first long interval.
  if (bit.afterGap || bit.value != (recent_ & 1))
    run_ = {bit_, bit.position, bit_ - lastBreak_ <= kBreakBits, whole_};
  recent_ = recent_ << 1 | bit.value;
  const auto byte = static_cast<std::uint8_t>(recent_);
  if (++bit_ - run_.first >= kLeaderBits) leader_ = run_, leaderEnd_ = bit_;

  if (inFile_ && (bit_ - fileStart_) % 8 == 0) {
    Reading& file = files_.back();
    file.bytes.push_back(byte);
    whole_ = {file.bytes.size(), file.flaws.size(), file.alerts, file.weak, bit.position};
  }
  // The sync byte ends here; the leader before it reaches its first bit, or into it.
  if (byte == sync_ && leaderEnd_ >= bit_ - 8 && bit_ - 8 - leader_.first >= kLeaderBits &&
      leaderEnd_ > 0 && (!inFile_ || (leader_.afterBreak && leader_.first >= fileStart_)))
    open(bit.position);
}

// A bit lost or gained shifts every later byte, and the alert comes only at the next change of
// bits: the doubt begins with the run of equal bits before it and lasts to the file's end.
void TapeFileFinder::noteFlaw(const DecodedBit& bit) {
  Reading& file = files_.back();
  const auto first = static_cast<std::int32_t>(std::max(run_.first - 1 - fileStart_, 0L) / 8);
  if (bit.doubtful && file.weak++ == 0)
    file.flaws.push_back({Doubt::Marginal, bit.position, first});
  if (!bit.alert) return;
  ++file.alerts;
  if (file.flaws.empty() || file.flaws.back().doubt != Doubt::Alert ||
      first > file.flaws.back().first + kOnePlace)
    file.flaws.push_back({Doubt::Alert, bit.position, first});
}

void TapeFileFinder::open(std::int32_t syncEnd) {
  if (inFile_) close(leader_.before);
  Reading& file = files_.emplace_back();
  file.leaderStart = leader_.position;
  file.syncEnd = syncEnd;
  file.leaderBits = bit_ - 8 - leader_.first;
  inFile_ = true;
  fileStart_ = bit_;
  whole_ = {.end = syncEnd};
}

// Where the wave stops, its last turn and the silence after it make a bit or two more, with
// an alert: what lies behind the last whole byte is not the file's.
void TapeFileFinder::close(const Extent& extent) {
  Reading& file = files_.back();
  file.bytes.resize(extent.bytes);
  file.flaws.erase(file.flaws.begin() + static_cast<std::ptrdiff_t>(extent.flaws),
                   file.flaws.end());
  file.alerts = extent.alerts;
  file.weak = extent.weak;
  file.end = extent.end;
  inFile_ = false;
}

std::vector<Reading> TapeFileFinder::finish() {
  if (inFile_) close(whole_);
  return std::move(files_);
}

}  // namespace prep
