// The spaces of positions along the tape, each a type of its own, so that a position in one is
// never taken for a position in another: the frames of the recording as it was made, and the
// samples of the prepared signal, at its own rate, from the recording's first frame on.
#pragma once

#include <cstdint>

namespace prep {

struct InFrames;   // of the recording
struct InSamples;  // of the prepared signal

// The positions [from, to) of one space.
template <class Space>
struct StretchOf {
  std::int64_t from = 0, to = 0;
  std::int64_t length() const { return to - from; }
};

using FrameStretch = StretchOf<InFrames>;
using Stretch = StretchOf<InSamples>;

}  // namespace prep
