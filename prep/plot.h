// A picture for a person who wants to see why a tape does not read: the histogram of the
// intervals between extrema (a leader and its data stand as peaks at one and two half
// cells), and a stretch of the prepared wave around the first sync byte, with the extrema
// where the decoder took its bits and the bits themselves.
#pragma once

#include <string>

#include "prep/report.h"

namespace prep {

// Draws into the SVG file `name`; `prepared` is the prepared recording of `result`.
bool writePlot(const std::string& name, const std::string& prepared, const PrepResult& result,
               std::string& error);

}  // namespace prep
