// The generator's source of chance: the same numbers on every machine and library, so
// that a seed names one recording for good.
#pragma once

#include <cmath>
#include <cstdint>

namespace tapegen {

class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  // Evenly spread over [-1, 1).
  double symmetric() { return static_cast<double>(next() >> 11) * 0x1.0p-52 - 1.0; }

  // Evenly spread over [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  // Normally distributed, mean 0, standard deviation 1.
  double gaussian() {
    if (spare_) {
      spare_ = false;
      return spareValue_;
    }
    double u, v, s;
    do {
      u = symmetric();
      v = symmetric();
      s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double scale = std::sqrt(-2.0 * std::log(s) / s);
    spareValue_ = v * scale;
    spare_ = true;
    return u * scale;
  }

 private:
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
  bool spare_ = false;
  double spareValue_ = 0.0;
};

// Seeds of the independent streams of one recording, drawn from its one seed.
enum class Stream : std::uint64_t {
  Timing = 0,  // the turns' jitter: the seed itself, as recordings were always made
  Hiss = 0x5DEECE66Du,
  Speed = 0x2545F4914F6CDD1Du,
  Dropouts = 0x9E3779B97F4A7C15u,
  Noise = 0xD1B54A32D192ED03u,
  Hum = 0xAEF17502108EF2D9u,
  Play = 0x3C6EF372FE94F82Bu,     // another play of the tape: its pace and lead-in
  Contact = 0x1F83D9ABFB41BD6Bu,  // where the head loses contact in a play
};

inline Random randomFor(std::uint64_t seed, Stream stream, std::uint64_t channel = 0) {
  return Random(seed ^ static_cast<std::uint64_t>(stream) ^ (channel * 0x632BE59BD9B4E019u));
}

}  // namespace tapegen
