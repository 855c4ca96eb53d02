// The first pass of the extremum search over a stretch of samples. Whether a candidate is
// accepted depends on its neighbours and its window alone, not on where the search began: so
// all the candidates of the stretch are judged at once, and the searches read the verdicts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decoder/sample_kernels.h"

enum class Extremum { Maximum, Minimum };

constexpr Extremum opposite(Extremum kind) {
  return kind == Extremum::Maximum ? Extremum::Minimum : Extremum::Maximum;
}

class ExtremumMarks {
 public:
  static constexpr std::size_t kMostSteps = 64 * 1024;
  // A sight shows at least this many steps, or all that remain.
  static constexpr std::size_t kReach = kernel::kSteps - 7;

  // Marks the steps from the first sample on, as many whole words of them as have their
  // windows among the samples. The window is no longer than kernel::kLongestWindow.
  void mark(kernel::Samples samples, kernel::Window window);
  std::size_t steps() const { return steps_; }

  // What a search for one kind of extremum sees from a step on, that step in the lowest bit.
  struct Sight {
    kernel::StepBits plateaus;  // the steps that begin a plateau
    kernel::StepBits extrema;   // the steps that leave a verified extremum
  };
  // Nothing is seen past the marked steps. What lay before the first sample is not known: whether
  // the plateau of that sample is marked as an extremum means nothing.
  Sight sightFrom(std::size_t step, Extremum kind) const {
    if (step >= steps_) [[unlikely]]
      return {};
    return {bitsFrom(plateaus_, step), bitsFrom(extrema_[static_cast<std::size_t>(kind)], step)};
  }

 private:
  // Little-endian words, and an empty one behind the last, so that one load at any byte
  // gives the steps from there on.
  using Bits = std::array<kernel::StepBits, kMostSteps / kernel::kSteps + 1>;

  static kernel::StepBits bitsFrom(const Bits& bits, std::size_t step) {
    kernel::StepBits word;
    std::memcpy(&word, reinterpret_cast<const std::byte*>(bits.data()) + step / 8, sizeof word);
    return kernel::littleEndian(word) >> step % 8;
  }

  std::size_t steps_ = 0;
  Bits plateaus_{};
  std::array<Bits, 2> extrema_{};  // by Extremum
};
