// Which channels carry the tape: the one with the stronger tape signal, or, when two or
// more carry it about equally well, their sum with each sign turned to agree.
#pragma once

#include <span>
#include <vector>

namespace prep {

struct ChannelFacts {
  long leaderIntervals = 0;  // intervals of the leaders found in it
  double snrDb = 0.0;        // in its leaders
  double correlation = 0.0;  // with the strongest channel, -1 to 1
};

struct ChannelChoice {
  // One weight per channel: the prepared signal is the weighted sum of the channels.
  std::vector<float> weights;
  int reference = 0;  // the channel with the strongest tape signal, from 0
};

// Two channels carry the same tape when they agree this closely (either sign) and the
// weaker is at most this much noisier.
inline constexpr double kSameTape = 0.7;
inline constexpr double kSumSnrMarginDb = 6.0;

// `forced` is the channel the user named, from 0, or -1.
ChannelChoice chooseChannels(const std::vector<ChannelFacts>& facts, int forced);

// Appends the weighted sum of each of the interleaved frames, less `mean`, to `out`.
void mix(std::span<const float> frames, const ChannelChoice& choice, float mean,
         std::vector<float>& out);

}  // namespace prep
