// One step of the preparation: a filter that takes the signal in blocks and gives it on
// in blocks, a fixed number of samples later.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace prep {

class Stage {
 public:
  virtual ~Stage() = default;
  // Appends to `out` one sample for every sample of `in`: the step's output for the sample
  // taken latency() samples before (so the first latency() outputs only fill the delay).
  virtual void process(std::span<const float> in, std::vector<float>& out) = 0;
  // How many samples the step looks ahead: the zero-phase filters look as far ahead as
  // behind.
  virtual std::size_t latency() const = 0;
};

// Makes room for `count` more samples at the end of `out`; returns where they go. A step
// writes its block there rather than sample by sample, so that its state can stay in
// registers through the block.
template <typename Sample>
Sample* appendTo(std::vector<Sample>& out, std::size_t count) {
  const std::size_t start = out.size();
  out.resize(start + count);
  return out.data() + start;
}

// A step's input with the samples that came before it (silence before the first).
class Recent {
 public:
  explicit Recent(std::size_t kept) : kept_(kept), samples_(kept) {}
  // A copy of the block, with the `kept` samples before it in front.
  const float* with(std::span<const float> block) {
    samples_.erase(samples_.begin(), samples_.end() - static_cast<std::ptrdiff_t>(kept_));
    samples_.insert(samples_.end(), block.begin(), block.end());
    return samples_.data() + kept_;
  }

 private:
  std::size_t kept_;
  std::vector<float> samples_;
};

// Steps run one after the other, their delays taken out: sample i of the output belongs
// to sample i of the input.
class Chain {
 public:
  void add(std::unique_ptr<Stage> stage);
  // Runs a block through every step; appends the samples that are ready to `out`.
  void process(std::span<const float> in, std::vector<float>& out);
  // The end of the signal: the last samples, which the steps held back.
  void finish(std::vector<float>& out);

 private:
  void run(std::span<const float> in, std::vector<float>& out);

  std::vector<std::unique_ptr<Stage>> stages_;
  std::size_t toDrop_ = 0;  // leading samples that only fill the delays
  std::vector<float> a_, b_;
};

}  // namespace prep
