// Measurements on a sound, as an engineer takes them with a lock-in amplifier and a
// spectrum analyser.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace measure {

// A sine in a signal: x[n] = amplitude * sin(omega * n + phase).
struct Sine {
  double amplitude, phase;
};

// The sine at `hertz` in x[from, from + count), count a whole number of its periods.
inline Sine sineAt(const std::vector<double>& x, double hertz, double rate, std::size_t from,
                   std::size_t count) {
  const double omega = 2 * std::numbers::pi * hertz / rate;
  double s = 0, c = 0;
  for (std::size_t n = from; n < from + count; ++n) {
    s += x[n] * std::sin(omega * static_cast<double>(n));
    c += x[n] * std::cos(omega * static_cast<double>(n));
  }
  return {2 * std::hypot(s, c) / static_cast<double>(count), std::atan2(c, s)};
}

// The samples of `periods` whole periods at `hertz`.
inline std::size_t periodsOf(double periods, double hertz, double rate) {
  return static_cast<std::size_t>(std::lround(periods * rate / hertz));
}

// The power density of x[from, to) at `hertz`, in dB on a scale of its own: Hann-windowed
// blocks of 4096 samples, averaged. Only differences between frequencies mean something.
inline double densityAt(const std::vector<double>& x, double hertz, double rate, std::size_t from,
                        std::size_t to) {
  constexpr std::size_t kBlock = 4096;
  const double omega = 2 * std::numbers::pi * hertz / rate;
  std::vector<double> re(kBlock), im(kBlock);  // the windowed phasor
  for (std::size_t k = 0; k < kBlock; ++k) {
    const double window =
        0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / kBlock);
    re[k] = window * std::cos(omega * static_cast<double>(k));
    im[k] = window * std::sin(omega * static_cast<double>(k));
  }
  double sum = 0;
  int blocks = 0;
  for (std::size_t first = from; first + kBlock <= to; first += kBlock, ++blocks) {
    double a = 0, b = 0;
    for (std::size_t k = 0; k < kBlock; ++k) {
      a += re[k] * x[first + k];
      b += im[k] * x[first + k];
    }
    sum += a * a + b * b;
  }
  return 10 * std::log10(sum / blocks);
}

inline double rms(const std::vector<double>& x) {
  double squares = 0;
  for (const double v : x) squares += v * v;
  return std::sqrt(squares / static_cast<double>(x.size()));
}

inline double decibels(double ratio) { return 20 * std::log10(ratio); }

}  // namespace measure
