#include "prep/wave/equaliser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace prep {

namespace {

constexpr std::size_t kTaps = Equaliser::kTaps;
constexpr std::ptrdiff_t kMiddleTap = kTaps / 2;

// The lessons come from the healthy tape, but the filter is needed in the dropouts: it learns
// as if there were this much more white hiss (a share of the signal's power), so that it
// never buys a little accuracy with much gain outside the tape's band. A tap is the dearer
// the further out it lies, where it lets the healthy tape spill into a dropout.
constexpr double kFar = 4.0;
constexpr double kHiss = 5e-2;

using Vector = std::array<double, kTaps>;
using Matrix = std::array<Vector, kTaps>;

// Solves a x = b for a symmetric positive definite matrix, given by its lower triangle.
Vector solve(Matrix a, Vector b) {
  for (std::size_t i = 0; i < kTaps; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      for (std::size_t k = 0; k < j; ++k) a[i][j] -= a[i][k] * a[j][k];
      a[i][j] = i == j ? std::sqrt(a[i][i]) : a[i][j] / a[j][j];
    }
    for (std::size_t k = 0; k < i; ++k) b[i] -= a[i][k] * b[k];
    b[i] /= a[i][i];
  }
  for (std::size_t i = kTaps; i-- > 0;) {
    for (std::size_t k = i + 1; k < kTaps; ++k) b[i] -= a[k][i] * b[k];
    b[i] /= a[i][i];
  }
  return b;
}

// The cubic through y[1] and y[2] that leaves them as their neighbours suggest, at the
// fraction f of the way from one to the other.
Equaliser::Output between(const float* y, float f) {
  const float c1 = 0.5f * (y[2] - y[0]);
  const float c3 = 0.5f * (y[3] - y[0]) + 1.5f * (y[1] - y[2]);
  const float c2 = y[2] - y[1] - c1 - c3;
  return {y[1] + f * (c1 + f * (c2 + f * c3)), c1 + f * (2.0f * c2 + 3.0f * f * c3)};
}

}  // namespace

Equaliser Equaliser::matched(double period, double turn) {
  using std::numbers::pi;
  Equaliser e;
  e.spacing_ = std::max(1L, std::lround(period / 4.0));
  // A bit's pulse: a tone halfway between the tape's two, under a window of a cell either way.
  Vector pulse{}, window{};
  double pulseSum = 0.0, windowSum = 0.0;
  for (std::size_t i = 0; i < kTaps; ++i) {
    const double cells =
        static_cast<double>((static_cast<std::ptrdiff_t>(i) - kMiddleTap) * e.spacing_) / period;
    if (std::fabs(cells) >= 1.0) continue;
    windowSum += window[i] = std::cos(0.5 * pi * cells);
    pulseSum += pulse[i] = window[i] * std::cos(1.5 * pi * cells + turn);
  }
  const double gain = 2.0 * static_cast<double>(e.spacing_) / period;
  for (std::size_t i = 0; i < kTaps; ++i)  // and deaf to DC
    e.taps_[i] = static_cast<float>(gain * (pulse[i] - window[i] * pulseSum / windowSum));
  return e;
}

const float* Equaliser::samplesAt(SignalWindow& signal, double time, float& fraction) const {
  const auto whole = static_cast<std::int64_t>(time);
  fraction = static_cast<float>(time - static_cast<double>(whole));
  return signal.at(whole - kMiddleTap * spacing_ - 1, 2 * kMiddleTap * spacing_ + 4);
}

Equaliser::Output Equaliser::at(SignalWindow& signal, double time) const {
  float fraction;
  const float* x = samplesAt(signal, time, fraction);
  // The outputs at the four whole samples about the time, side by side in one vector, in
  // five sums that do not wait for each other.
  using Four = float __attribute__((vector_size(4 * sizeof(float))));
  Four sums[5] = {};
#pragma GCC unroll 25
  for (std::size_t i = 0; i < kTaps; ++i, x += spacing_) {
    Four samples;
    std::memcpy(&samples, x, sizeof samples);
    sums[i % 5] += taps_[i] * samples;
  }
  const Four sum = (sums[0] + sums[1]) + (sums[2] + sums[3]) + sums[4];
  const float outputs[4] = {sum[0], sum[1], sum[2], sum[3]};
  return between(outputs, fraction);
}

Equaliser Equaliser::taught(SignalWindow& signal, std::span<const Lesson> lessons) const {
  Matrix products{};
  Vector wanted{};
  for (const Lesson& lesson : lessons) {
    float fraction;
    const float* samples = samplesAt(signal, lesson.time, fraction);
    Vector x;
    double mean = 0.0;
    for (std::size_t i = 0; i < kTaps; ++i, samples += spacing_)
      mean += (x[i] = between(samples, fraction).value) / kTaps;
    // With their mean taken out the lessons say nothing of DC, to which the filter stays deaf.
    for (double& v : x) v = (v - mean) * lesson.weight;
    for (std::size_t i = 0; i < kTaps; ++i) {
      wanted[i] += x[i] * lesson.wanted * lesson.weight;
      for (std::size_t j = 0; j <= i; ++j) products[i][j] += x[i] * x[j];
    }
  }
  const double hiss = kHiss * products[kMiddleTap][kMiddleTap];
  if (!(hiss > 0.0)) return *this;
  for (std::size_t i = 0; i < kTaps; ++i) {
    const double cells = 0.25 * (static_cast<double>(i) - kMiddleTap);
    const double weight = hiss * (1.0 + kFar * cells * cells);
    products[i][i] += weight;
    wanted[i] += weight * taps_[i];
  }
  const Vector taps = solve(products, wanted);
  if (!std::all_of(taps.begin(), taps.end(), [](double t) { return std::fabs(t) < 1e6; }))
    return *this;
  Equaliser e = *this;
  std::copy(taps.begin(), taps.end(), e.taps_.begin());
  return e;
}

}  // namespace prep
