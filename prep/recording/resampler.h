// A change of sample rate by any ratio, so that a half bit cell of the tape becomes the
// length the decoder expects. Streams: the output of each block comes as soon as the
// filter has seen enough of the input, and the whole output lines up with the input.
#pragma once

#include <soxr.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace prep {

class Resampler {
 public:
  // Gives `samples` for every `frames` it takes; as many of each, it passes them untouched.
  Resampler(std::int64_t frames, std::int64_t samples);

  // Appends the output for `in` to `out`.
  void process(std::span<const float> in, std::vector<float>& out);
  // The end of the input: appends the last output samples.
  void finish(std::vector<float>& out);

 private:
  struct Delete {
    void operator()(soxr_t handle) const { soxr_delete(handle); }
  };
  void run(const float* in, std::size_t length, std::vector<float>& out);

  double ratio_;
  std::unique_ptr<soxr, Delete> soxr_;
};

}  // namespace prep
