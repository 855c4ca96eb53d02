#include "decoder/extremum_marks.h"

#include <algorithm>

#include "decoder/per_processor.h"

[[gnu::flatten]] TARN_PER_PROCESSOR void ExtremumMarks::mark(kernel::Samples samples,
                                                             kernel::Window window) {
  using namespace kernel;
  Bits& maxima = extrema_[static_cast<std::size_t>(Extremum::Maximum)];
  Bits& minima = extrema_[static_cast<std::size_t>(Extremum::Minimum)];
  const std::size_t overhang = samplesRead(window.length) - kSteps;
  const std::size_t words =
      std::min(samples.size() - std::min(samples.size(), overhang), kMostSteps) / kSteps;
  steps_ = words * kSteps;

  // A word is finished one round late: whether its last turns need their windows counted
  // depends on the first turns of the next.
  Turns turns{0, 0};
  const auto finishWord = [&](std::size_t w, StepBits following) {
    StepBits verified = ~StepBits{0};
    if (!surelyVerified(turns.maxima | turns.minima, following, window))
      verified = verifiedOf(samples.subspan(w * kSteps), window);
    maxima[w] = littleEndian(turns.maxima & verified);
    minima[w] = littleEndian(turns.minima & verified);
  };
  bool falling = false;
  for (std::size_t w = 0; w < words; ++w) {
    const Slopes slopes = slopesOf(samples.subspan(w * kSteps));
    const Turns next = turnsOf(slopes, falling);
    plateaus_[w] = littleEndian(slopes.rises | slopes.falls);
    if (w != 0) finishWord(w - 1, next.maxima | next.minima);
    turns = next;
  }
  if (words != 0) finishWord(words - 1, ~StepBits{0});  // any step behind it may be a turn
  plateaus_[words] = maxima[words] = minima[words] = 0;
}
