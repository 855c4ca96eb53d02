#include "prep/preparation.h"

#include "prep/filters.h"
#include "prep/resampler.h"
#include "prep/stage.h"

namespace prep {

namespace {
constexpr std::size_t kBlockFrames = 1 << 14;
}

void prepare(AudioReader& reader, const Preparation& p,
             const std::function<void(std::span<const float>)>& sink,
             const std::function<void(long)>& progress) {
  const double halfCell = p.level.halfCell;
  Chain chain;
  if (p.undoCorner > 0.0) chain.add(makeHighPassUndo(p.undoCorner));
  if (p.wander) chain.add(makeWanderRemoval(halfCell));
  if (p.bandLimit) chain.add(makeBandLimit(halfCell, p.bandTop));
  chain.add(makeLevel(p.level));
  Resampler resampler(p.ratio);

  const auto channels = static_cast<std::size_t>(reader.channels());
  std::vector<float> block(kBlockFrames * channels), mixed, resampled, prepared;
  mixed.reserve(kBlockFrames);
  const auto mean = static_cast<float>(p.mean);
  reader.rewind();
  for (;;) {
    const std::size_t got = reader.read(block);
    if (got == 0) break;
    mixed.clear();
    for (std::size_t i = 0; i < got; ++i)
      mixed.push_back(mix(&block[i * channels], p.choice) - mean);
    resampled.clear();
    resampler.process(mixed, resampled);
    prepared.clear();
    chain.process(resampled, prepared);
    sink(prepared);
    progress(static_cast<long>(got));
  }
  resampled.clear();
  resampler.finish(resampled);
  prepared.clear();
  chain.process(resampled, prepared);
  chain.finish(prepared);
  sink(prepared);
}

}  // namespace prep
