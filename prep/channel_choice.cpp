/*
 * Chooses one reference channel and gives every channel a weight for mix(), zero for a channel
 * left out; a forced channel takes the whole weight.
 */
#include "prep/channel_choice.h"

#include <cmath>

namespace prep {

bool ChannelChoice::summed() const {
  int used = 0;
  for (const float w : weights) used += w != 0.0f;
  return used > 1;
}

ChannelChoice chooseChannels(const std::vector<ChannelFacts>& facts, int forced) {
  ChannelChoice choice;
  choice.weights.assign(facts.size(), 0.0f);
  if (forced >= 0) {
    choice.reference = forced;
    choice.weights[static_cast<std::size_t>(forced)] = 1.0f;
    return choice;
  }
  // The strongest: the most leader found, then the cleaner signal.
  std::size_t best = 0;
  for (std::size_t c = 1; c < facts.size(); ++c) {
    const ChannelFacts &a = facts[c], &b = facts[best];
    // Counts within about 10% are a tie that the SNR settles: against 1000 intervals, 1101 wins
    // outright, 1050 only with the better SNR.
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
  // The magnitudes add up to 1, so the sum keeps its scale: two channels of opposite polarity get
  // 0.5 and -0.5.
  for (const std::size_t c : used)
    choice.weights[c] =
        static_cast<float>((c == best || facts[c].correlation > 0 ? 1.0 : -1.0) / used.size());
  return choice;
}

}  // namespace prep
