#include "tools/tape_play.h"

#include "tools/random.h"

namespace tapegen {

namespace {

// Mixes a take's number into the seed of the first play.
constexpr std::uint64_t kTakeMix = 0xA24BAED4963EE407u;

}  // namespace

Play playOf(std::uint64_t seed, double leadIn, int take) {
  if (take <= 1) return {seed, 1, leadIn};
  const auto later = static_cast<std::uint64_t>(take - 1);
  Random chance = randomFor(seed ^ later * kTakeMix, Stream::Play);
  Play play;
  play.seed = seed ^ later * kTakeMix;
  play.pace = 1 + kPaceSpread * chance.symmetric();
  play.leadIn = leadIn + kLaterStart * chance.unit();
  return play;
}

std::vector<Dropout> tapeDropouts(const Dropouts& dropouts, double frames, double rate,
                                  std::uint64_t seed, const SpeedVariation& wow,
                                  const SpeedVariation& flutter, double firstLeadIn,
                                  const Play& play, const TapeSpeed& speed) {
  if (play.seed == seed && play.pace == 1 && play.leadIn == firstLeadIn)
    return placeDropouts(dropouts, frames, rate, seed);
  // The first play's dropouts are drawn in turn, each behind the one before: drawn over a
  // longer play, those of a shorter one are the first of them.
  const double reach = 2 * frames + (play.leadIn + kLaterStart) * rate;
  std::vector<Dropout> where = placeDropouts(dropouts, reach, rate, seed);
  const TapeSpeed first(wow, flutter, rate, seed);
  const double shift = (play.leadIn - firstLeadIn) * rate;
  std::vector<Dropout> here;
  for (const Dropout& d : where) {
    // From the first play's clock to the tape, and from the tape to this play's clock.
    const double start = speed.recordingTime(first.tapeTime(d.start) + shift);
    const double end = speed.recordingTime(first.tapeTime(d.start + d.length) + shift);
    if (start >= frames) break;
    if (end > 0) here.push_back({start, end - start});
  }
  return here;
}

std::vector<Dropout> contactDropouts(const Dropouts& contacts, double frames, double rate,
                                     const Play& play) {
  return placeDropouts(contacts, frames, rate,
                       play.seed ^ static_cast<std::uint64_t>(Stream::Contact));
}

}  // namespace tapegen
