// Which channels carry the tape: the one with the stronger tape signal, or, when two or
// more carry it about equally well, their sum with each sign turned to agree.
#pragma once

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
  bool summed() const;
};

// Two channels carry the same tape when they agree this closely (either sign) and the
// weaker is at most this much noisier.
inline constexpr double kSameTape = 0.7;
inline constexpr double kSumSnrMarginDb = 6.0;

// `forced` is the channel the user named, from 0, or -1.
ChannelChoice chooseChannels(const std::vector<ChannelFacts>& facts, int forced);

// The weighted sum of one frame.
inline float mix(const float* frame, const ChannelChoice& choice) {
  float sum = 0.0f;
  for (std::size_t c = 0; c < choice.weights.size(); ++c) sum += choice.weights[c] * frame[c];
  return sum;
}

}  // namespace prep
