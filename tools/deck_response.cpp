/*
 * Computes the Biquad coefficients and decides which sections a DeckFilter runs. Each design
 * starts from the prewarped k, which puts the 3 dB point exactly at the cutoff.
 */
#include "tools/deck_response.h"

#include <cmath>
#include <numbers>

namespace tapegen {

namespace {

// The denominator shared by both kinds, for k = tan(pi * cutoff / rate).
struct Poles {
  // Dividing by this sum makes the leading denominator coefficient 1, as Biquad assumes. At cutoff
  // = rate / 4, k is 1, norm about 0.293, a1 0 and a2 about 0.172.
  explicit Poles(double k) : norm(1 / (1 + std::numbers::sqrt2 * k + k * k)) {
    a1 = 2 * (k * k - 1) * norm;
    a2 = (1 - std::numbers::sqrt2 * k + k * k) * norm;
  }
  double norm, a1, a2;
};

double warped(double cutoff, double rate) { return std::tan(std::numbers::pi * cutoff / rate); }

// The tangent grows without bound towards rate / 2 and turns negative beyond it, so the designs
// need this range.
bool passes(double cutoff, double rate) { return cutoff > 0 && cutoff < rate / 2; }

}  // namespace

Biquad Biquad::lowPass(double cutoff, double rate) {
  const double k = warped(cutoff, rate);
  const Poles poles(k);
  const double b0 = k * k * poles.norm;
  return Biquad(b0, 2 * b0, b0, poles.a1, poles.a2);
}

Biquad Biquad::highPass(double cutoff, double rate) {
  const Poles poles(warped(cutoff, rate));
  return Biquad(poles.norm, -2 * poles.norm, poles.norm, poles.a1, poles.a2);
}

Biquad Biquad::firstOrderHighPass(double cutoff, double rate) {
  const double k = warped(cutoff, rate);
  const double norm = 1 / (1 + k);
  return Biquad(norm, -norm, 0, (k - 1) * norm, 0);
}

DeckFilter::DeckFilter(const DeckResponse& response, double rate) {
  // An order other than 1 gives the second-order section.
  if (passes(response.highPass, rate))
    highPass_ = response.highPassOrder == 1 ? Biquad::firstOrderHighPass(response.highPass, rate)
                                            : Biquad::highPass(response.highPass, rate);
  if (passes(response.lowPass, rate)) lowPass_ = Biquad::lowPass(response.lowPass, rate);
}

}  // namespace tapegen
