// The last word on each file of the tape. The way that read it best has already said what it
// met, and the other way where it reads otherwise; what is left to weigh is what the decoder
// reads in the recording as it was written, and whether the recording itself ends inside the
// file's signal. It reads and writes nothing itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "prep/framer/tape_file.h"

namespace prep {

// Where the tape's signal could still go on when the recording stops: in samples of the
// prepared signal, its last sample of the recording and its half cell.
struct RecordingEnd {
  std::int64_t lastSample = 0;
  double halfCell = 1.0;

  // Whether a file that ends at `position` ends with the recording: then no signal says
  // whether the tape went on.
  bool reaches(std::int32_t position) const;
};

// Every doubt about a file: those of its reading, the bytes that the decoder reads otherwise
// in what was written (`readBack`), and an open end where the recording stops inside it. A
// merge of takes has no one recording's end: each take's was weighed when it was judged alone.
std::vector<Flaw> judged(const TapeFile& file, const std::vector<std::uint8_t>& readBack,
                         const std::optional<RecordingEnd>& end);

}  // namespace prep
