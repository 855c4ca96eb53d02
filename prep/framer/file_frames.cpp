#include "prep/framer/file_frames.h"

#include <algorithm>
#include <cstdlib>

#include "prep/demodulator/file_limits.h"

namespace prep {

namespace {

void endAt(Reading& reading, const FileFrame& frame) {
  if (reading.size() <= frame.bytes || (reading.flaws.empty() && !frame.echoBehind)) return;
  reading.bytes.resize(static_cast<std::size_t>(frame.bytes));
  reading.end = frame.end;
  std::erase_if(reading.flaws, [&](const Flaw& flaw) { return flaw.position > frame.end; });
  const auto has = [&](Doubt doubt) {
    return std::any_of(reading.flaws.begin(), reading.flaws.end(),
                       [&](const Flaw& flaw) { return flaw.doubt == doubt; });
  };
  if (!has(Doubt::Alert)) reading.alerts = 0;
  if (!has(Doubt::Marginal)) reading.weak = 0;
}

}  // namespace

std::vector<FileFrame> framesOf(std::span<const Reading> demodulated) {
  std::vector<FileFrame> frames;
  for (const Reading& r : demodulated)
    frames.push_back(
        {r.leaderStart, r.syncEnd, r.end, r.size(), r.ending, r.copyBehind.has_value()});
  return frames;
}

const FileFrame* frameOf(const Reading& reading, std::span<const FileFrame> frames,
                         double halfCell) {
  const auto same = std::find_if(frames.begin(), frames.end(), [&](const FileFrame& frame) {
    return std::abs(reading.syncEnd - frame.syncEnd) <= kSameSync.samples(halfCell);
  });
  return same != frames.end() ? &*same : nullptr;
}

void endAtTheFrames(std::vector<Reading>& filtered, std::span<const FileFrame> frames,
                    double halfCell) {
  for (Reading& reading : filtered)
    if (const FileFrame* frame = frameOf(reading, frames, halfCell)) endAt(reading, *frame);
}

}  // namespace prep
