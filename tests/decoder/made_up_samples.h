// Samples that try the wide comparisons, and what they mean by definition, one step at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "decoder/sample_kernels.h"

// Slopes of every length up to `longestSlope`, with plateaus in them, some longer than a word of
// steps. They keep to the lowest and highest values and to the middle, where a comparison of
// signed bytes would go wrong.
inline std::vector<std::uint8_t> madeUpSamples(std::mt19937& random, std::size_t length,
                                               unsigned longestSlope) {
  constexpr int kLevels[] = {0, 127, 255};
  std::vector<std::uint8_t> samples;
  int level = kLevels[random() % 3];
  for (int direction = 1; samples.size() < length; direction = -direction) {
    if (random() % 16 == 0) level = kLevels[random() % 3];
    const bool plateaus = random() % 2 == 0;
    for (unsigned k = random() % longestSlope + 1; k != 0; --k) {
      level = std::clamp(level + direction, 0, 255);
      const std::size_t width = !plateaus ? 1 : random() % 100 == 0 ? 150 : random() % 3 + 1;
      samples.insert(samples.end(), width, static_cast<std::uint8_t>(level));
    }
  }
  // No spare capacity: the address sanitizer sees every read past the last sample.
  return {samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(length)};
}

// Whether the window behind a step lets it pass: a rise as leaving a minimum, others a maximum.
inline bool windowPasses(kernel::Samples samples, std::size_t step, kernel::Window window) {
  const int extremum = samples[step];
  const bool minimum = samples[step + 1] > extremum;
  return std::ranges::count_if(samples.subspan(step + 2, window.length), [=](int sample) {
           return minimum ? sample < extremum : sample > extremum;
         }) < window.rejectAt;
}

inline constexpr kernel::Window kTriedWindows[] = {
    {5, 2},  {10, 4}, {0, 1},  {0, 0},     {1, 1},     {5, 0},       {5, 6},
    {17, 1}, {63, 1}, {64, 1}, {126, 126}, {126, 127}, {126, 32767}, {126, -32768}};
