// The prepared recording: each file in the way chosen for it, at its place in the recording,
// from its leader to its last bit, and silence between them. Tape signal that is in no file
// stays, filtered, for a person to try tarn on.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "prep/common/progress.h"
#include "prep/findings/outputs.h"
#include "prep/search/setting_search.h"
#include "prep/wave/pipeline.h"

namespace prep {

class PreparedTape {
 public:
  // `rest` filters what is in no file. Unless `mute`, that is all that lies between the files.
  PreparedTape(const Pipeline& pipeline, const Tape& tape, const Setting& rest, bool mute,
               std::uint8_t sync);

  // Any stretch of it; on any thread.
  Samples samples(Stretch stretch) const;

  // What tarn makes of the recordings of the files.
  struct ReadBack {
    std::vector<std::vector<std::uint8_t>> files;  // the bytes behind the first sync byte it meets
    Intervals intervals{};
  };
  // Writes the whole recording to `whole`, if there is one, and that of each file to its
  // output in `split`, if there are any; decodes the recording of each file as tarn will.
  ReadBack write(Output* whole, std::span<Output* const> split, int threads,
                 Progress& progress) const;

 private:
  struct Part {
    Stretch stretch;
    Setting setting;
    const Reading* file;
  };

  const Pipeline& pipeline_;
  std::uint8_t sync_;
  std::vector<Part> parts_;  // the files, then the rest; no two overlap
  std::size_t files_;
};

}  // namespace prep
