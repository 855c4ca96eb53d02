// A picture that tells a tape that reads from one that does not: the intervals between extrema
// as the decoder meets them, the files along the tape with their suspect places, and the wave
// at the worst place, as recorded and as prepared; of several takes merged, the wave of each
// take there, one above the other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prep/findings/findings.h"
#include "prep/findings/prepared_tape.h"
#include "prep/merge/takes.h"
#include "prep/wave/pipeline.h"

namespace prep {

// What the plot keeps of a take behind the first, which is let go before the first is read:
// short stretches of what its demodulator hears around the bytes that it does not read surely,
// where a place in doubt of the merge can lie; never the whole take.
struct KeptWave {
  double rate = 0.0, halfCell = 0.0;  // of the take's prepared signal
  struct Clip {
    std::int64_t from;
    std::vector<float> heard;
  };
  std::vector<Clip> clips;  // in the order of the signal, none overlapping
};
KeptWave keptForPlot(const Pipeline& pipeline, const Take& take);

// How each take of a merge reads it, for the plot: for each take in their order, its files and
// what was kept of its wave (nothing for the first, which is whole), and for each merged file
// the take's own file that it is.
struct TakesShown {
  const std::vector<Take>* takes = nullptr;
  std::vector<KeptWave> waves;
  std::vector<std::vector<std::size_t>> in;  // for each merged file, as MergedFile::in
};

// The SVG text. `prepared` are the intervals in the files of the prepared recording, `filtered`
// those in the best filtered wave.
std::string plotOf(const Findings& findings, const Pipeline& pipeline, const PreparedTape& tape,
                   const Intervals& prepared, const Intervals& filtered,
                   const TakesShown& takes = {});

}  // namespace prep
