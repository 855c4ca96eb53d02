// Runs whole signals through steps of the preparation, for the tests of each step.
#pragma once

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "prep/recording/stage.h"

namespace preptest {

inline std::vector<float> through(std::unique_ptr<prep::Stage> stage, const std::vector<float>& in,
                                  std::size_t block = 1000) {
  prep::Chain chain;
  chain.add(std::move(stage));
  std::vector<float> out;
  for (std::size_t i = 0; i < in.size(); i += block)
    chain.process(std::span<const float>(in).subspan(i, std::min(block, in.size() - i)), out);
  chain.finish(out);
  return out;
}

// `count` samples of a cosine with `period` samples and the given amplitude.
inline std::vector<float> cosine(std::size_t count, double period, double amplitude) {
  std::vector<float> x(count);
  for (std::size_t i = 0; i < count; ++i)
    x[i] = static_cast<float>(amplitude *
                              std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / period));
  return x;
}

// The positions of the local maxima and minima of x in [from, to).
inline std::vector<std::size_t> extrema(const std::vector<float>& x, std::size_t from,
                                        std::size_t to) {
  std::vector<std::size_t> at;
  for (std::size_t i = std::max<std::size_t>(from, 1); i + 1 < std::min(to, x.size()); ++i)
    if ((x[i] > x[i - 1] && x[i] >= x[i + 1]) || (x[i] < x[i - 1] && x[i] <= x[i + 1]))
      at.push_back(i);
  return at;
}

inline float peak(const std::vector<float>& x, std::size_t from, std::size_t to) {
  float p = 0.0f;
  for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

}  // namespace preptest
