/*
 * Builds one chain from the steps that are switched on and sends each block of the pass through
 * it, so that the filters carry their state from block to block.
 */
#include "prep/preparation.h"

#include <vector>

#include "prep/filters.h"
#include "prep/stage.h"

namespace prep {

bool prepare(ResampledRecording& recording, const Preparation& p, const BlockSink& sink,
             const FramesDone& progress) {
  const double halfCell = p.level.halfCell;
  Chain chain;
  if (p.undoCorner > 0.0) chain.add(makeHighPassUndo(p.undoCorner));
  if (p.wander) chain.add(makeWanderRemoval(halfCell));
  if (p.bandLimit) chain.add(makeBandLimit(halfCell, p.bandTop));
  chain.add(makeLevel(p.level));

  std::vector<float> prepared;
  const bool made = recording.pass(
      [&](std::span<const float> resampled) {
        prepared.clear();
        chain.process(resampled, prepared);
        sink(prepared);
      },
      progress);
  if (!made) return false;
  // What the filters still hold comes out as a last block. After a failed pass it is not fetched,
  // though the sink may already have taken blocks.
  prepared.clear();
  chain.finish(prepared);
  sink(prepared);
  return true;
}

}  // namespace prep
