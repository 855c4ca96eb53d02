#include "prep/judge/judge.h"

#include "prep/demodulator/file_limits.h"
#include "prep/judge/verdict.h"

namespace prep {

bool RecordingEnd::reaches(std::int32_t position) const {
  return static_cast<double>(lastSample - position) < kNearTheEnd.samples(halfCell);
}

std::vector<Flaw> judged(const TapeFile& file, const std::vector<std::uint8_t>& readBack,
                         const std::optional<RecordingEnd>& end) {
  const Reading& reading = file.reading;
  // The last word has the decoder, on what was written.
  std::vector<Flaw> doubts = withDifferences(file.doubts, reading, readBack);
  if (end && end->reaches(reading.end)) {
    // It says why the end is open; any other open end behind the bytes is the same place.
    std::erase_if(doubts, [&](const Flaw& f) {
      return f.doubt == Doubt::OpenEnd && f.first >= reading.size();
    });
    doubts.push_back({Doubt::RecordingEnds, reading.end, reading.size()});  // behind every byte
  }
  return doubts;
}

}  // namespace prep
