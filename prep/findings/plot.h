// A picture that tells a tape that reads from one that does not: the intervals between extrema
// as the decoder meets them, the files along the tape with their suspect places, and the wave
// at the worst place, as recorded and as prepared.
#pragma once

#include <string>

#include "prep/findings/findings.h"
#include "prep/findings/prepared_tape.h"
#include "prep/wave/pipeline.h"

namespace prep {

// The SVG text. `prepared` are the intervals in the files of the prepared recording, `filtered`
// those in the best filtered wave.
std::string plotOf(const Findings& findings, const Pipeline& pipeline, const PreparedTape& tape,
                   const Intervals& prepared, const Intervals& filtered);

}  // namespace prep
