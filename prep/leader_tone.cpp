#include "prep/leader_tone.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <vector>

namespace prep {

namespace {

using Complex = std::complex<double>;

// The stretch over which the tone of a leader is taken as steady: wow and flutter change
// its pitch from one stretch to the next.
constexpr double kSteadyHalfCells = 32;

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
  const auto n = static_cast<std::size_t>(kSteadyHalfCells * halfCell);
  std::vector<double> left;
  const auto power = [&] {
    return std::inner_product(left.begin(), left.end(), left.begin(), 0.0);
  };
  for (; n >= 8 && x.size() >= n; x = x.subspan(n)) {
    const double tone = std::numbers::pi / refineHalfCell(x.first(n), halfCell);
    left.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
    const double mean = std::accumulate(left.begin(), left.end(), 0.0) / static_cast<double>(n);
    for (double& v : left) v -= mean;
    const double total = power();
    // The harmonics are nearly orthogonal over the many cycles of a leader: each is taken
    // out in turn by its projection.
    for (int harmonic = 1; harmonic <= 7 && harmonic * tone < std::numbers::pi; harmonic += 2) {
      Complex part;
      alongTone(harmonic * tone, n,
                [&](std::size_t i, double c, double s) { part += left[i] * Complex(c, s); });
      part *= 2.0 / static_cast<double>(n);
      if (harmonic == 1) first += std::norm(part);
      if (harmonic == 3) third += std::norm(part);
      alongTone(harmonic * tone, n, [&](std::size_t i, double c, double s) {
        left[i] -= part.real() * c + part.imag() * s;
      });
    }
    const double noise = power();
    rest += noise;
    wave += std::max(0.0, total - noise);
  }
}

double TonePower::snrDb() const {
  if (wave <= 0.0) return 0.0;
  return rest <= 0.0 ? 120.0 : std::min(120.0, 10.0 * std::log10(wave / rest));
}

double TonePower::thirdHarmonic() const { return first > 0.0 ? std::sqrt(third / first) : 0.0; }

}  // namespace prep
