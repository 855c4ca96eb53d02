#include "prep/recording/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "prep/recording/fir.h"
#include "prep/stage_run.h"
#include "prep/wave/pipeline.h"
#include "tools/deck_response.h"
#include "tools/tape_frame.h"
#include "tools/tape_signal.h"

namespace {

using namespace preptest;

constexpr double kHalfCell = prep::kPreparedHalfCell;
constexpr double kLeaderPeriod = 2 * kHalfCell;

TEST(Filters, WanderRemovalTakesOutDcAndWanderAndKeepsTheLeader) {
  std::vector<float> x = cosine(20000, kLeaderPeriod, 0.5);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] += static_cast<float>(0.3 + 0.2 * std::sin(2 * std::numbers::pi * i / 8000.0));
  const std::vector<float> y = through(prep::makeWanderRemoval(kHalfCell), x);
  ASSERT_EQ(y.size(), x.size());
  const std::vector<float> clean = cosine(20000, kLeaderPeriod, 0.5);
  for (std::size_t i = 1000; i < 19000; ++i) ASSERT_NEAR(y[i], clean[i], 0.03) << i;
}

TEST(Filters, BandLimitPassesTheTapeAndStopsHiss) {
  for (const double top : {prep::kSmoothTop, prep::kEdgesTop}) {
    // The lowest fundamental and the leader pass, unshifted.
    for (const double period : {2 * kLeaderPeriod, kLeaderPeriod}) {
      const std::vector<float> x = cosine(6000, period, 0.5);
      const std::vector<float> y =
          through(prep::makeBandLimit(kHalfCell, top, prep::reachFor(top)), x);
      EXPECT_EQ(extrema(y, 500, 5500), extrema(x, 500, 5500)) << top << " " << period;
      // The band for edges begins to fall below the leader's tone.
      EXPECT_NEAR(peak(y, 500, 5500), 0.5, top == prep::kSmoothTop ? 0.01 : 0.08);
    }
    // Hiss at a third of the rate is gone.
    const std::vector<float> hiss =
        through(prep::makeBandLimit(kHalfCell, top, prep::reachFor(top)), cosine(6000, 3.0, 0.5));
    EXPECT_LT(peak(hiss, 500, 5500), 0.5 * 1e-3) << top;
  }
}

// The deck's high-pass of the generator, as its circuit works: forward in time.
std::vector<float> deckHighPass(const std::vector<float>& x, double corner) {
  tapegen::Biquad highPass = tapegen::Biquad::highPass(corner, 1.0);
  std::vector<float> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) y[i] = static_cast<float>(highPass(x[i]));
  return y;
}

TEST(Filters, HighPassUndoPutsTheExtremaBack) {
  tapegen::Frame frame = tapegen::makeFrame(std::vector<std::uint8_t>(200, 0), 0);
  for (std::size_t i = 0; i < frame.payload.size(); ++i)
    frame.payload[i] = static_cast<std::uint8_t>(i * 37);
  const tapegen::Signal signal = tapegen::renderSignal(tapegen::frameBits(frame), {});
  std::vector<float> wave(signal.samples.size());
  for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = (signal.samples[i] - 128.0f) / 100.0f;
  const double corner = 300.0 / 22050.0;
  const std::vector<float> recorded = deckHighPass(wave, corner);
  const std::vector<float> undone = through(prep::makeHighPassUndo(corner), recorded);
  // The deck moves the turns of the wave by up to several samples; undone, they are back.
  const std::size_t from = 2000, to = wave.size() - 100;
  const std::vector<std::size_t> original = extrema(wave, from, to);
  const auto worst = [&](const std::vector<float>& x) {
    const std::vector<std::size_t> found = extrema(x, from, to);
    if (found.size() != original.size()) return 1e9;
    double most = 0;
    for (std::size_t i = 0; i < found.size(); ++i)
      most = std::max(most,
                      std::fabs(static_cast<double>(found[i]) - static_cast<double>(original[i])));
    return most;
  };
  EXPECT_GT(worst(recorded), 4.0) << worst(recorded);
  EXPECT_LE(worst(undone), 2.0) << worst(undone);
  EXPECT_NEAR(prep::highPassUndoGain(corner, 0.25), 1.0, 0.01);  // no gain high in the band
}

// Tone by tone, the deck's high-pass and its undoing leave only what keeps the lowest tones
// from running away: a high-pass of two poles at an eighth of the corner.
TEST(Filters, HighPassUndoIsTheInverseOfTheDecksHighPass) {
  for (const double corner : {100.0 / 22050, 300.0 / 22050})
    for (const double period : {400.0, 96.0, 48.0, 24.0}) {
      const std::vector<float> y =
          through(prep::makeHighPassUndo(corner), deckHighPass(cosine(12000, period, 1.0), corner));
      const std::complex<double> s(0.0, 1.0 / period);
      const std::complex<double> left = std::pow(s / (s + corner / 8.0), 2);
      for (std::size_t i = 10000; i < y.size(); ++i)
        ASSERT_NEAR(y[i], (left * std::polar(1.0, 2 * std::numbers::pi * i / period)).real(), 2e-3)
            << corner << " " << period;
    }
}

// A signal comes through each step in blocks of any length, and every block is cut into
// tiles. The filter's output must be the convolution, the same to the bit wherever the cuts
// fall, and on any processor: each sum is taken in floats, a tap (or a pair of mirrored taps)
// at a time from the first, each product rounded before it is added.
TEST(Filters, FirSumsAreTheSameWhereverTheBlocksAreCut) {
  std::mt19937 random(3);
  std::normal_distribution<float> gauss;
  std::vector<float> x(5000);
  for (float& v : x) v = gauss(random);
  std::vector<float> mirrored(97), opposite(99, 0.0f), plain(40);
  for (std::size_t k = 0; k <= 48; ++k) mirrored[k] = mirrored[96 - k] = gauss(random);
  for (std::size_t k = 1; k <= 49; k += 2) {
    opposite[49 + k] = gauss(random);
    opposite[49 - k] = -opposite[49 + k];
  }
  for (float& tap : plain) tap = gauss(random);
  const auto at = [&](long n) { return n >= 0 ? x[static_cast<std::size_t>(n)] : 0.0f; };
  const auto plainly = [&](const std::vector<float>& taps, int mirror, long n) {
    const long last = std::ssize(taps) - 1;
    float sum = 0.0f;
    for (long k = 0; k <= (mirror != 0 ? last / 2 : last); ++k) {
      const float tap = taps[static_cast<std::size_t>(k)];
      if (tap == 0.0f) continue;
      const float product = mirror == 0 || k == last - k
                                ? tap * at(n - k)
                                : tap * (at(n - k) + mirror * at(n - last + k));
      sum += product;
    }
    return sum;
  };
  for (const auto& kind : {std::pair{mirrored, 1}, {opposite, -1}, {plain, 0}}) {
    const std::vector<float>& taps = kind.first;
    const int mirror = kind.second;
    SCOPED_TRACE(taps.size());
    const auto filtered = [&](std::size_t block) {
      prep::BlockFir fir(taps);
      std::vector<float> y;
      for (std::size_t i = 0; i < x.size(); i += block)
        fir.process(std::span<const float>(x).subspan(i, std::min(block, x.size() - i)), y);
      return y;
    };
    const std::vector<float> whole = filtered(x.size());
    ASSERT_EQ(whole.size(), x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
      double sum = 0.0;
      for (std::size_t k = 0; k < taps.size() && k <= n; ++k) sum += double{taps[k]} * x[n - k];
      ASSERT_NEAR(whole[n], sum, 1e-4) << n;
      const float exactly = plainly(taps, mirror, static_cast<long>(n));
      ASSERT_EQ(std::memcmp(&whole[n], &exactly, sizeof exactly), 0) << n;
    }
    for (const std::size_t block : {1, 7, 31, 32, 33, 100, 1023}) {
      const std::vector<float> cut = filtered(block);
      ASSERT_EQ(cut.size(), whole.size());
      EXPECT_EQ(std::memcmp(cut.data(), whole.data(), whole.size() * sizeof(float)), 0) << block;
    }
  }
}

}  // namespace
