// Plays of one tape: the tape the same in each, the deck, the card and the head's contact each
// play's own.
#include "tools/tape_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tools/recording.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using tapegen::Recording;
using tapegen::Sound;

// Bits of both values, so that every turn of the wave carries one and the bits can be told
// one from another by their place.
Bytes bitsOfATape() {
  Bytes bits(200, 0);
  for (int i = 0; i < 20000; ++i) bits.push_back(static_cast<std::uint8_t>((i * 7 / 3) % 2));
  return bits;
}

Recording wornTape(double rate, int take) {
  Recording recording;
  recording.rate = rate;
  recording.tape.halfCell = tapegen::tapeHalfCell(rate);
  recording.wow = {0.6, 0.7};
  recording.flutter = {0.3, 25};
  recording.leadIn = 0.5;
  recording.tape.noise = 2;
  recording.take = take;
  return recording;
}

// Where sample `at` lies on the tape, in bits of its file (fractions between two).
double bitAt(const Sound& sound, double at) {
  const std::vector<std::int32_t>& bits = sound.bitSamples.front();
  const auto next = std::lower_bound(bits.begin(), bits.end(), at);
  if (next == bits.begin() || next == bits.end()) return -1;
  const double after = *next, before = *(next - 1);
  return static_cast<double>(next - bits.begin() - 1) + (at - before) / (after - before);
}

TEST(TapePlay, EachTakeHasItsOwnPaceWowLeadInAndHiss) {
  const Bytes tape = bitsOfATape();
  const Sound first = tapegen::record({tape}, wornTape(22050, 1));
  const double firstSpan = first.bitSamples[0].back() - first.bitSamples[0].front();
  int otherWow = 0;
  for (int take = 2; take <= 6; ++take) {
    SCOPED_TRACE(take);
    const Sound again = tapegen::record({tape}, wornTape(22050, take));
    const auto& bits = again.bitSamples[0];
    // The whole tape a little faster or slower, within the spread of decks...
    const double pace = firstSpan / (bits.back() - bits.front());
    EXPECT_NEAR(pace, 1, tapegen::kPaceSpread + 0.001);
    EXPECT_NE(bits.back() - bits.front(), firstSpan);
    // ...begun after a silence of its own...
    EXPECT_GE(bits.front(), first.bitSamples[0].front() - 0.002 * 22050);
    EXPECT_LE(bits.front(), first.bitSamples[0].front() + (tapegen::kLaterStart + 0.01) * 22050);
    // ...its wow in another phase (some phases lie close to the first's by chance): the bits
    // do not lie on the first take's times.
    double worst = 0;
    for (std::size_t i = 0; i < bits.size(); ++i)
      worst = std::max(worst, std::abs((bits[i] - bits.front()) * pace -
                                       (first.bitSamples[0][i] - first.bitSamples[0].front())));
    otherWow += worst > 5;
  }
  EXPECT_GE(otherWow, 4);
  // The same take is the same play, sample for sample.
  EXPECT_EQ(tapegen::record({tape}, wornTape(22050, 3)).samples,
            tapegen::record({tape}, wornTape(22050, 3)).samples);
  // And its hiss is its own: two takes at one pace and without wow differ only by it.
  Recording still = wornTape(22050, 1);
  still.wow = still.flutter = {0, 1};
  const tapegen::Play second = tapegen::playOf(still.tape.seed, still.leadIn, 2);
  EXPECT_NE(second.seed, still.tape.seed);
  EXPECT_NE(tapegen::playOf(still.tape.seed, still.leadIn, 3).seed, second.seed);
}

// The worn oxide is where it is on the tape: in every take, at every rate, the dropouts fall on
// the same bits of the file.
TEST(TapePlay, TheTapesDropoutsLieOnTheSameBitsInEveryTake) {
  const Bytes tape = bitsOfATape();
  const auto withDropouts = [](double rate, int take) {
    Recording recording = wornTape(rate, take);
    recording.dropouts = {.perSecond = 2, .length = 15, .depth = 20, .steady = true};
    return recording;
  };
  const Sound first = tapegen::record({tape}, withDropouts(22050, 1));
  ASSERT_GE(first.dropouts.size(), 8u);
  for (const auto& [rate, take] : {std::pair{22050.0, 2}, {44100.0, 3}, {48000.0, 1}}) {
    SCOPED_TRACE(take);
    const Sound again = tapegen::record({tape}, withDropouts(rate, take));
    std::size_t matched = 0;
    for (const tapegen::Dropout& d : again.dropouts) {
      const double at = bitAt(again, d.start);
      if (at < 0) continue;
      const auto same = std::find_if(first.dropouts.begin(), first.dropouts.end(), [&](auto& f) {
        return std::abs(bitAt(first, f.start) - at) < 0.5;
      });
      ASSERT_NE(same, first.dropouts.end()) << "a dropout at bit " << at << " of the tape";
      EXPECT_NEAR(d.length / rate, same->length / 22050, 0.0002);
      ++matched;
    }
    EXPECT_GE(matched, first.dropouts.size() - 2);
  }
}

// The head loses contact at other places in every take, as deep and as long as it is told.
TEST(TapePlay, ContactDropoutsFallElsewhereInEachTake) {
  const Bytes tape = bitsOfATape();
  const auto withContacts = [](int take, bool contacts) {
    Recording recording = wornTape(22050, take);
    recording.tape.noise = 0;
    if (contacts) recording.contactDropouts = {.perSecond = 2, .length = 25, .depth = 26};
    return recording;
  };
  std::vector<std::vector<double>> places;
  for (int take = 1; take <= 3; ++take) {
    const Sound sound = tapegen::record({tape}, withContacts(take, true));
    const Sound clean = tapegen::record({tape}, withContacts(take, false));
    EXPECT_GE(sound.dropouts.size(), 4u);
    std::vector<double>& bits = places.emplace_back();
    for (const tapegen::Dropout& d : sound.dropouts) {
      if (bitAt(sound, d.start) < 0) continue;  // in the silence around the file
      bits.push_back(bitAt(sound, d.start));
      const auto middle = static_cast<std::size_t>(d.start + d.length / 2);
      if (middle + 20 >= clean.samples.size()) continue;
      // The deepest of the wave there against the same play without the dropout.
      double loud = 0, quiet = 0;
      for (std::size_t n = middle - 20; n < middle + 20; ++n) {
        loud = std::max(loud, std::abs(clean.samples[n]));
        quiet = std::max(quiet, std::abs(sound.samples[n]));
      }
      EXPECT_NEAR(20 * std::log10(quiet / loud), -26, 0.5);
      EXPECT_NEAR(d.length, 25 * 22.05, 1);
    }
  }
  // No take's contact dropouts at the places of another's, but by chance: some 40 a take
  // over 20 000 bits meet within a bit less than once a pair of takes.
  for (std::size_t a = 0; a < places.size(); ++a)
    for (std::size_t b = 0; b < a; ++b) {
      std::size_t shared = 0;
      for (const double x : places[a])
        for (const double y : places[b]) shared += std::abs(x - y) < 1;
      EXPECT_LE(shared, 2u) << "takes " << a + 1 << " and " << b + 1;
    }
}

}  // namespace
