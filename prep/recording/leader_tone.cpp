#include "prep/recording/leader_tone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <vector>

#include "prep/recording/filters.h"
#include "prep/recording/stage.h"

namespace prep {

namespace {

using Complex = std::complex<double>;

// The stretch over which the tone of a leader is taken as steady: wow and flutter change
// its pitch from one stretch to the next.
constexpr double kSteadyHalfCells = 32;
// The odd harmonics taken for the tone (the 1st to the 7th), and the sweeps that take them out.
constexpr int kHarmonics = 4, kSweeps = 3;
// A tone without any noise in its stretch reads this.
constexpr double kBestSnrDb = 120.0;

// Calls `visit(i, cos(w i), sin(w i))` for i from 0 to count - 1.
template <typename Visit>
void alongTone(double w, std::size_t count, Visit visit) {
  const double stepCos = std::cos(w), stepSin = std::sin(w);
  double c = 1.0, s = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    visit(i, c, s);
    const double turned = c * stepCos - s * stepSin;
    s = s * stepCos + c * stepSin;
    c = turned;
  }
}

double ratioDb(double signal, double noise) {
  if (signal <= 0.0) return 0.0;
  return noise <= 0.0 ? kBestSnrDb : std::min(kBestSnrDb, 10.0 * std::log10(signal / noise));
}

}  // namespace

double refineHalfCell(std::span<const float> x, double halfCell) {
  const std::size_t half = x.size() / 2;
  if (half < 64) return halfCell;
  double w = std::numbers::pi / halfCell;
  for (int round = 0; round < 3; ++round) {
    Complex a, b;
    alongTone(-w, half, [&](std::size_t i, double c, double s) {
      a += double{x[i]} * Complex(c, s);
      b += double{x[half + i]} * Complex(c, s);
    });
    b *= std::polar(1.0, -w * static_cast<double>(half));
    w += std::arg(b * std::conj(a)) / static_cast<double>(half);
  }
  // Where there is no tone to go by, the estimate stands.
  return std::fabs(w * halfCell / std::numbers::pi - 1.0) < 0.1 ? std::numbers::pi / w : halfCell;
}

void TonePower::add(std::span<const float> x, double halfCell) {
  // A whole number of cycles, near enough, leaves little of the tone beside its projections.
  const auto n = static_cast<std::size_t>(std::lround(kSteadyHalfCells * halfCell));
  std::vector<double> left;
  std::vector<float> residual;
  // The turns of each harmonic along a stretch, taken once for all the sweeps.
  struct Turns {
    std::vector<double> cos, sin;
  };
  std::array<Turns, kHarmonics> turns;
  const auto power = [&] {
    return std::inner_product(left.begin(), left.end(), left.begin(), 0.0);
  };
  const auto takeOutMean = [&] {
    const double mean = std::accumulate(left.begin(), left.end(), 0.0) / static_cast<double>(n);
    for (double& v : left) v -= mean;
    return mean;
  };
  for (; n >= 8 && x.size() >= n; x = x.subspan(n)) {
    const double tone = std::numbers::pi / refineHalfCell(x.first(n), halfCell);
    left.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    double removedMean = takeOutMean();
    const double total = power();
    // The mean and the harmonics are nearly orthogonal over the many cycles of a leader: each
    // is taken out in turn by its projection, and what a stretch that is no whole number of
    // cycles leaves of them goes in the next sweeps.
    int harmonics = 0;
    for (; harmonics < kHarmonics && (2 * harmonics + 1) * tone < std::numbers::pi; ++harmonics) {
      Turns& t = turns[static_cast<std::size_t>(harmonics)];
      t.cos.resize(n), t.sin.resize(n);
      alongTone((2 * harmonics + 1) * tone, n, [&](std::size_t i, double c, double s) {
        t.cos[i] = c;
        t.sin[i] = s;
      });
    }
    Complex parts[kHarmonics]{};
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
      for (int k = 0; k < harmonics; ++k) {
        const Turns& t = turns[static_cast<std::size_t>(k)];
        Complex part;
        for (std::size_t i = 0; i < n; ++i) part += left[i] * Complex(t.cos[i], t.sin[i]);
        part *= 2.0 / static_cast<double>(n);
        parts[k] += part;
        for (std::size_t i = 0; i < n; ++i)
          left[i] -= part.real() * t.cos[i] + part.imag() * t.sin[i];
      }
      removedMean += takeOutMean();
    }
    first += std::norm(parts[0]);
    third += std::norm(parts[1]);
    const double noise = power();
    rest += noise;
    wave += std::max(0.0, total - noise);
    samples += static_cast<double>(n);
    for (double& v : left) v += removedMean;
    residual.insert(residual.end(), left.begin(), left.end());
  }
  addBandNoise(residual, halfCell);
}

// What of the noise lies in the tape's band, as the filtered wave passes it: the residual (its
// slow part kept, so that it runs on from one stretch to the next) through the same filters,
// but for its ends, where the filters reach beyond it.
void TonePower::addBandNoise(std::span<const float> residual, double halfCell) {
  std::unique_ptr<Stage> stages[] = {makeWanderRemoval(halfCell),
                                     makeBandLimit(halfCell, kSmoothTop, reachFor(kSmoothTop))};
  Chain band;
  std::size_t edge = 0;
  for (std::unique_ptr<Stage>& stage : stages) {
    edge += stage->latency();
    band.add(std::move(stage));
  }
  if (residual.size() <= 2 * edge) return;
  std::vector<float> passed;
  band.process(residual, passed);
  band.finish(passed);
  const std::span<const float> inner = std::span(passed).subspan(edge, passed.size() - 2 * edge);
  for (const float v : inner) bandNoise += double{v} * v;
  bandSamples += static_cast<double>(inner.size());
}

double TonePower::snrDb() const {
  return bandSamples > 0.0 ? ratioDb(wave / samples, bandNoise / bandSamples) : fullBandSnrDb();
}

double TonePower::fullBandSnrDb() const { return ratioDb(wave, rest); }

double TonePower::thirdHarmonic() const { return first > 0.0 ? std::sqrt(third / first) : 0.0; }

}  // namespace prep
