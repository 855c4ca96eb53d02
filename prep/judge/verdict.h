// Which bytes of a file to doubt. A file is clean only when the way that read it met no flaw
// and the other way, as far as it can be believed, reads the same.
#pragma once

#include <cstdint>
#include <vector>

#include "prep/demodulator/reading.h"

namespace prep {

// The doubts about the demodulator's reading: its own flaws, and the bytes that the filtered
// wave (if one read the file) has otherwise before it meets a flaw of its own.
std::vector<Flaw> doubtsOfDemodulated(const Reading& demodulated, const Reading* filtered);

// The doubts about a filtered wave's reading: the decoder's alerts, the flaws the demodulator
// found in the same signal, and the bytes it has otherwise. Intervals told by a hair count only
// where the demodulator did not read the file.
std::vector<Flaw> doubtsOfFiltered(const Reading& filtered, const Reading* demodulated);

// The doubts, and with them the places they do not cover where `other` differs from the
// reading in its first `count` bytes. A byte that only one of the two has differs.
std::vector<Flaw> withDifferences(const std::vector<Flaw>& doubts, const Reading& reading,
                                  const std::vector<std::uint8_t>& other,
                                  std::int32_t count = Flaw::kToTheEnd);

// How many bytes of a reading are in doubt, by its own flaws or because they contradict bytes
// of which the demodulator is sure.
std::int32_t bytesAtRisk(const Reading& reading, const Reading* demodulated);

}  // namespace prep
