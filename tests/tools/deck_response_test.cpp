/*
 * Checks the deck filter against theory. Each case runs one second of a unit sine through a
 * high-pass or a low-pass, then compares the level and phase that come out with those of the
 * closed formula. A separate test feeds a few samples through filters whose cutoffs are absent or
 * too high, and expects them back exactly.
 */
#include "tools/deck_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "tools/signal_measure.h"

namespace {

struct ResponseCase {
  const char* name;
  bool highPass;
  double cutoff, rate, hertz;
  // Reaches the deck only as highPassOrder, so a low-pass case has to keep 2: another value would
  // change the expected curve but not the filter.
  int order = 2;
};
void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.name; }

class DeckResponseAt : public ::testing::TestWithParam<ResponseCase> {};

// A Butterworth filter of the first or second order made by the bilinear transform: the analogue
// response at the warped frequency r = tan(pi f / rate) / tan(pi cutoff / rate).
TEST_P(DeckResponseAt, GainAndPhaseOfASine) {
  const ResponseCase& c = GetParam();
  // Warping makes an octave more than a factor of two: 12000 Hz over a 6000 Hz cutoff at 44100
  // gives r of about 2.52, hence -16.2 dB where r = 2 would give -12.3.
  const double r = std::tan(std::numbers::pi * c.hertz / c.rate) /
                   std::tan(std::numbers::pi * c.cutoff / c.rate);
  // atan2 carries the angle on past 90 degrees, reached at r = 1, where the arctangent of the
  // quotient would jump back by 180.
  const double bend = c.order == 1 ? std::atan(r) : std::atan2(std::numbers::sqrt2 * r, 1 - r * r);
  const double slope = std::pow(r, c.order);
  const double gain = (c.highPass ? slope : 1.0) / std::hypot(1, slope);
  const double phase = (c.highPass ? c.order * std::numbers::pi / 2 : 0) - bend;

  const auto length = static_cast<std::size_t>(c.rate);  // a second
  std::vector<double> wave(length);
  for (std::size_t n = 0; n < length; ++n)
    wave[n] = std::sin(2 * std::numbers::pi * c.hertz / c.rate * static_cast<double>(n));
  tapegen::DeckResponse response{.highPassOrder = c.order};
  (c.highPass ? response.highPass : response.lowPass) = c.cutoff;
  tapegen::DeckFilter deck(response, c.rate);
  for (double& sample : wave) sample = deck(sample);

  // After the filter has settled, over whole periods.
  const measure::Sine sine =
      measure::sineAt(wave, c.hertz, c.rate, length / 4,
                      measure::periodsOf(std::floor(c.hertz / 2), c.hertz, c.rate));
  EXPECT_NEAR(measure::decibels(sine.amplitude), measure::decibels(gain), 0.05);
  // Phases a whole turn apart are equal: a difference of 359.8 degrees becomes -0.2 and passes.
  EXPECT_NEAR(std::remainder(sine.phase - phase, 2 * std::numbers::pi) * 180 / std::numbers::pi,
              0.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Deck, DeckResponseAt,
    ::testing::Values(ResponseCase{"BassAtTheCutoff", true, 150, 44100, 150},
                      ResponseCase{"BassAnOctaveAndMoreBelow", true, 150, 44100, 50},
                      ResponseCase{"TheTapeLeadsInPhase", true, 300, 44100, 919},
                      ResponseCase{"WellInsideTheBand", true, 50, 48000, 3000},
                      ResponseCase{"FirstOrderBassBelowTheCutoff", true, 200, 48000, 50, 1},
                      ResponseCase{"FirstOrderAtTheTapesTone", true, 200, 48000, 919, 1},
                      ResponseCase{"TrebleAtTheCutoff", false, 6000, 44100, 6000},
                      ResponseCase{"TrebleAnOctaveAbove", false, 6000, 44100, 12000},
                      ResponseCase{"TheTapeLagsInPhase", false, 4000, 22050, 919},
                      ResponseCase{"NearHalfTheRate", false, 10000, 22050, 10000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeckResponse, NoCutoffOrOneBeyondHalfTheRateLeavesTheWave) {
  const std::vector<double> wave = {0.5, -1, 1, 0.25, 0};
  // 11025 is exactly half the rate, so the limit itself must already switch the low-pass off.
  for (const tapegen::DeckResponse response :
       {tapegen::DeckResponse{}, tapegen::DeckResponse{.highPass = 30000, .lowPass = 11025}}) {
    tapegen::DeckFilter deck(response, 22050);
    for (const double sample : wave) EXPECT_EQ(deck(sample), sample);
  }
}

}  // namespace
