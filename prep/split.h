// Each file on the tape in a prepared recording of its own, which tarn reads from its
// start: OUTPUT-1.wav, OUTPUT-2.wav, ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prep/tape_files.h"

namespace prep {

// The name of the recording of file `index` (from 0): the output's name with the file's
// number before its extension.
std::string splitName(const std::string& output, std::size_t index);

// Where the recording of each file begins in the prepared recording, in samples: the first
// at its start, each later one a little before its leader, and never inside the data of
// the file before it. `margin` is that little, in samples.
std::vector<std::int64_t> splitStarts(const std::vector<TapeFile>& files, double margin);

// Writes the samples [from, to) of the prepared recording `prepared` at `rate` to a
// recording named `name`; false with the reason in `error`.
bool writePiece(const std::string& prepared, std::int64_t from, std::int64_t to,
                const std::string& name, std::uint32_t rate, std::string& error);

}  // namespace prep
