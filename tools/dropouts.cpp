#include "tools/dropouts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/random.h"

namespace tapegen {

namespace {

// The samples over which a dropout falls, or recovers.
double rampOf(double length, double rate) { return std::min(0.002 * rate, length / 2); }

}  // namespace

std::vector<Dropout> placeDropouts(const Dropouts& dropouts, double samples, double rate,
                                   std::uint64_t seed) {
  std::vector<Dropout> where;
  if (!(dropouts.perSecond > 0) || !(dropouts.length > 0) || !(rate > 0)) return where;
  Random chance = randomFor(seed, Stream::Dropouts);
  const double length = dropouts.length / 1000 * rate;
  const double meanGap = rate / dropouts.perSecond;
  if (dropouts.steady) {
    const double span = length + rampOf(length, rate), stretch = std::max(meanGap, span);
    for (double from = 0;; from += stretch) {
      const double at = from + (stretch - span) * chance.unit();
      if (at >= samples) return where;
      where.push_back({at, length});
    }
  }
  // The waits between dropouts are spread as those between independent events are.
  double at = -meanGap * std::log(1 - chance.unit());
  while (at < samples) {
    where.push_back({at, length});
    at += length + rampOf(length, rate) - meanGap * std::log(1 - chance.unit());
  }
  return where;
}

void applyDropouts(double* wave, std::size_t count, std::size_t first,
                   const std::vector<Dropout>& where, const Dropouts& dropouts, double rate) {
  const auto begin = static_cast<double>(first), end = static_cast<double>(first + count);
  auto reach = [&](const Dropout& dropout) {
    return dropout.start + dropout.length + rampOf(dropout.length, rate) / 2;
  };
  // They lie in order: skip those that are over before the first sample.
  auto dropout = std::partition_point(where.begin(), where.end(),
                                      [&](const Dropout& d) { return reach(d) <= begin; });
  for (; dropout != where.end(); ++dropout) {
    const double ramp = rampOf(dropout->length, rate);
    const double from = dropout->start - ramp / 2;
    const double to = reach(*dropout);
    if (from >= end) break;
    // How far into the dip sample n lies, from 0 outside to 1 at the full depth.
    auto share = [&](double n) {
      const double into = std::min(n - from, to - n);
      if (into >= ramp) return 1.0;
      return 0.5 - 0.5 * std::cos(std::numbers::pi * into / ramp);
    };
    for (double n = std::max(std::ceil(from), begin); n < std::min(to, end); ++n)
      wave[static_cast<std::size_t>(n - begin)] *= std::pow(10.0, -dropouts.depth * share(n) / 20);
  }
}

}  // namespace tapegen
