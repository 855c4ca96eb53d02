// Print-through told from the tape's files. A faint copy of the tape may come with its leader
// and sync byte and read as a file, or follow a file's last byte and read as more of it; it is
// told from a quiet file, or from a file that sinks into the hiss, by two things at once: it
// lies far below the tape's level, and its bits repeat those of the signal it copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "prep/demodulator/reading.h"

namespace prep {

// A copy lies at least 20 dB below the tape it copies, at this part of its level or less; a
// quieter file is rarely so quiet.
inline constexpr double kFaintCopyLevel = 0.1;

// The bits of bytes, one to an element (0 or 1), the first bit of each byte first.
std::vector<std::uint8_t> bitsOf(std::span<const std::uint8_t> bytes);

// Where the bits of `copy` repeat those of `original`: the bit of `original` that the copy's
// first bit repeats. Nothing unless enough of the copy is data (a run of one bit, or a tone,
// repeats anything) and nearly all of that is found in `original`.
std::optional<long> whereRepeated(std::span<const std::uint8_t> copy,
                                  std::span<const std::uint8_t> original);

// A file that is a faint copy of another.
struct FaintCopy {
  std::size_t file;
  PrintThrough copy;  // its `copies` counts among the same files
};

// Of the files (in the order of the tape, each with its level where it is known), those that
// are faint copies of another; `halfCell` in samples of the prepared signal.
std::vector<FaintCopy> faintCopies(std::span<const Reading* const> files, double halfCell);

}  // namespace prep
