// A play of the tape. An archivist records a worn tape two or three times, on another deck or
// after cleaning the heads: the tape is the same (its wave, its worn oxide), each play is its
// own (the hiss and hum, the deck's pace and the phase of its wow and flutter, the silence
// before the recording, and the places where the head lost contact). The first play is the
// recording as its knobs describe it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/dropouts.h"
#include "tools/tape_speed.h"

namespace tapegen {

// A deck of another play runs the tape up to this share fast or slow.
inline constexpr double kPaceSpread = 0.003;
// And the recording begins up to so many seconds later than the first play's.
inline constexpr double kLaterStart = 1.0;

struct Play {
  std::uint64_t seed = 1;  // of what is the play's own: hiss, hum, wow and flutter
  double pace = 1;         // the deck's mean speed against the tape's own
  double leadIn = 0;       // seconds of silence before the first file
};

// Play `take` (from 1) of a tape whose first play has this seed and lead-in.
Play playOf(std::uint64_t seed, double leadIn, int take);

// Where the tape's own dropouts fall in a play of `frames` samples at `rate`, whose speed is
// `speed`: at the places on the tape where they fall in the first play, whose wow, flutter
// and lead-in are `wow`, `flutter` and `firstLeadIn`.
std::vector<Dropout> tapeDropouts(const Dropouts& dropouts, double frames, double rate,
                                  std::uint64_t seed, const SpeedVariation& wow,
                                  const SpeedVariation& flutter, double firstLeadIn,
                                  const Play& play, const TapeSpeed& speed);

// Where the head loses contact in a play: places of its own in every play.
std::vector<Dropout> contactDropouts(const Dropouts& contacts, double frames, double rate,
                                     const Play& play);

}  // namespace tapegen
