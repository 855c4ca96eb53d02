// A change of sample rate by any ratio, so that a half bit cell of the tape becomes the
// length the decoder expects. Streams: the output of each block comes as soon as the
// filter has seen enough of the input, and the whole output lines up with the input.
#pragma once

#include <soxr.h>

#include <span>
#include <string>
#include <vector>

namespace prep {

class Resampler {
 public:
  // A ratio of 1 passes the samples through untouched.
  explicit Resampler(double ratio);
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;
  ~Resampler();

  // Appends the output for `in` to `out`.
  void process(std::span<const float> in, std::vector<float>& out);
  // The end of the input: appends the last output samples.
  void finish(std::vector<float>& out);

 private:
  void run(const float* in, std::size_t length, std::vector<float>& out);

  double ratio_;
  soxr_t soxr_ = nullptr;
};

}  // namespace prep
