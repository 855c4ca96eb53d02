/*
 * Passes each block through the stages by way of two reused buffers, then cuts their summed
 * latency once from the front of the output.
 */
#include "prep/recording/stage.h"

#include <algorithm>

namespace prep {

void Chain::add(std::unique_ptr<Stage> stage) {
  toDrop_ += stage->latency();
  stages_.push_back(std::move(stage));
}

void Chain::run(std::span<const float> in, std::vector<float>& out) {
  std::span<const float> current = in;
  for (auto& stage : stages_) {
    // Two buffers in turn: a step never writes the buffer it reads.
    std::vector<float>& target = current.data() == a_.data() ? b_ : a_;
    // Stages append, so the previous block must go first.
    target.clear();
    stage->process(current, target);
    current = target;
  }
  // The delay can outlast a block: with 100 to drop and blocks of 64, the first yields nothing,
  // the second 28.
  std::size_t skip = std::min(toDrop_, current.size());
  toDrop_ -= skip;
  out.insert(out.end(), current.begin() + static_cast<std::ptrdiff_t>(skip), current.end());
}

void Chain::process(std::span<const float> in, std::vector<float>& out) { run(in, out); }

void Chain::finish(std::vector<float>& out) {
  std::size_t total = 0;
  for (const auto& stage : stages_) total += stage->latency();
  // As many zeros as were dropped, so the output ends up as long as the input.
  const std::vector<float> zeros(total, 0.0f);
  run(zeros, out);
}

}  // namespace prep
