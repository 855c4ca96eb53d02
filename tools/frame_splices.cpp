/*
 * Turns lost and repeated stretches and an early stop into an ordered list of pieces of the made
 * frames, then streams those pieces. Frames are made strictly forward, so lost ones are made and
 * discarded, and repeated ones are played again from a buffer. Both the lookup of places and the
 * trimming of that buffer rely on the order of the pieces.
 */
#include "tools/frame_splices.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tapegen {

std::vector<Piece> splicePlan(const Splices& splices, std::size_t frames, double rate) {
  std::vector<Splice> order = splices.splices;
  std::sort(order.begin(), order.end(),
            [](const Splice& a, const Splice& b) { return a.at < b.at; });
  const auto frameAt = [&](double seconds) {
    return static_cast<std::size_t>(
        std::clamp(std::round(seconds * rate), 0.0, static_cast<double>(frames)));
  };
  // Neighbours suffice once sorted; splices that merely touch pass.
  for (std::size_t i = 1; i < order.size(); ++i)
    if (order[i].at < order[i - 1].at + order[i - 1].length / 1000)
      throw std::invalid_argument("--lose and --repeat must not overlap");
  std::vector<Piece> plan;
  std::size_t from = 0;
  for (const Splice& splice : order) {
    const std::size_t begin = frameAt(splice.at);
    const std::size_t end = std::min(frames, begin + frameAt(splice.length / 1000));
    // With 100 frames and a splice of 10 at frame 40, a repeat gives [0, 50) and [40, 100), a loss
    // [0, 40) and [50, 100).
    if (splice.twice) {
      plan.push_back({from, end});
      from = begin;  // the stretch again, and on from there
    } else {
      plan.push_back({from, begin});
      from = end;
    }
  }
  plan.push_back({from, frames});
  // Rounding can leave a piece reversed, which would wrap the unsigned lengths below.
  std::erase_if(plan, [](const Piece& piece) { return piece.to <= piece.from; });
  if (splices.stopAt >= 0) {
    // Counted in frames of the file, so repeats use it up too.
    std::size_t left = static_cast<std::size_t>(std::max(std::round(splices.stopAt * rate), 0.0));
    for (Piece& piece : plan) {
      piece.to = piece.from + std::min(piece.to - piece.from, left);
      left -= piece.to - piece.from;
    }
    std::erase_if(plan, [](const Piece& piece) { return piece.to <= piece.from; });
  }
  return plan;
}

SplicedFrames::SplicedFrames(std::vector<Piece> plan, std::size_t channels, Maker make)
    : plan_(std::move(plan)), channels_(channels), make_(std::move(make)) {
  for (const Piece& piece : plan_) frames_ += piece.to - piece.from;
}

std::size_t SplicedFrames::placeOf(std::size_t made) const {
  std::size_t at = 0;
  for (const Piece& piece : plan_) {
    // A frame before this piece was lost: after [0, 40) and [50, 100), frame 45 maps to 40.
    if (made < piece.to) return at + (made > piece.from ? made - piece.from : 0);
    at += piece.to - piece.from;
  }
  return at;
}

std::size_t SplicedFrames::next(std::size_t count, std::vector<double>& samples) {
  std::size_t given = 0;
  while (given < count && piece_ < plan_.size()) {
    const Piece& piece = plan_[piece_];
    const std::size_t first = piece.from + into_;
    const std::size_t n = std::min(count - given, piece.to - first);
    // The count runs from `madeTo_`, so it includes any lost frames before `first`.
    if (madeTo_ < first + n) {
      make_(first + n - madeTo_, kept_);
      madeTo_ = first + n;
    }
    const auto at = kept_.begin() + static_cast<std::ptrdiff_t>((first - keptFrom_) * channels_);
    samples.insert(samples.end(), at, at + static_cast<std::ptrdiff_t>(n * channels_));
    given += n;
    into_ += n;
    if (first + n == piece.to) piece_ += 1, into_ = 0;
  }
  // Only the frames that a later piece plays are kept.
  std::size_t keep = madeTo_;
  // While [40, 100) is still to come, frames from 40 on stay.
  for (std::size_t p = piece_; p < plan_.size(); ++p)
    keep = std::min(keep, plan_[p].from + (p == piece_ ? into_ : 0));
  keep = std::max(keep, keptFrom_);
  kept_.erase(kept_.begin(),
              kept_.begin() + static_cast<std::ptrdiff_t>((keep - keptFrom_) * channels_));
  keptFrom_ = keep;
  return given;
}

}  // namespace tapegen
