/*
 * Decides from the facts of each channel how much of it goes into the prepared signal, then
 * applies those weights to interleaved frames. The choice is made first and handed to the mixing
 * unchanged. Used channels share the weight equally, so the sum keeps the level of a single one,
 * and a weight of 0 leaves a channel out.
 */
#include "prep/recording/channel_choice.h"

#include <algorithm>
#include <cmath>

#include "prep/recording/stage.h"

namespace prep {

ChannelChoice chooseChannels(const std::vector<ChannelFacts>& facts, int forced) {
  ChannelChoice choice;
  choice.weights.assign(facts.size(), 0.0f);
  // A named channel is taken alone, whatever its facts say; it must be less than the number of
  // channels.
  if (forced >= 0) {
    choice.reference = forced;
    choice.weights[static_cast<std::size_t>(forced)] = 1.0f;
    return choice;
  }
  // The strongest: the most leader found, then the cleaner signal.
  std::size_t best = 0;
  for (std::size_t c = 1; c < facts.size(); ++c) {
    const ChannelFacts &a = facts[c], &b = facts[best];
    // Leader counts within about 10% count as equal: 1200 intervals beat 1000 outright, but
    // between 1000 and 950 the better signal-to-noise ratio decides.
    if (a.leaderIntervals > b.leaderIntervals * 1.1 ||
        (a.leaderIntervals * 1.1 >= b.leaderIntervals && a.snrDb > b.snrDb))
      best = c;
  }
  choice.reference = static_cast<int>(best);
  std::vector<std::size_t> used;
  for (std::size_t c = 0; c < facts.size(); ++c)
    if (c == best || (std::fabs(facts[c].correlation) >= kSameTape &&
                      facts[c].snrDb >= facts[best].snrDb - kSumSnrMarginDb))
      used.push_back(c);
  // The correlations are those with one channel, which need not be the reference.
  for (const std::size_t c : used) {
    // The product tells whether two channels agree with each other: with correlations of 1.0 for
    // the best and -0.9 for another, the weights are 0.5 and -0.5, so the two add up instead of
    // cancelling.
    const bool agrees = c == best || facts[c].correlation * facts[best].correlation > 0;
    choice.weights[c] = (agrees ? 1.0f : -1.0f) / static_cast<float>(used.size());
  }
  return choice;
}

void mix(std::span<const float> frames, const ChannelChoice& choice, float mean,
         std::vector<float>& out) {
  const std::size_t channels = choice.weights.size(), count = frames.size() / channels;
  float* y = appendTo(out, count);
  const float* x = frames.data();
  if (channels == 2) {  // what sound cards record, in a loop that compilers turn into vectors
    const float left = choice.weights[0], right = choice.weights[1];
    for (std::size_t i = 0; i < count; ++i) y[i] = left * x[2 * i] + right * x[2 * i + 1] - mean;
    return;
  }
  // The mean is that of the mixed signal, so it is taken off once per frame and not once per
  // channel.
  std::fill_n(y, count, -mean);
  for (std::size_t c = 0; c < channels; ++c)
    if (const float weight = choice.weights[c]; weight != 0.0f)
      for (std::size_t i = 0; i < count; ++i) y[i] += weight * x[i * channels + c];
}

}  // namespace prep
