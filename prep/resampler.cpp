#include "prep/resampler.h"

#include <stdexcept>

namespace prep {

Resampler::Resampler(double ratio) : ratio_(ratio) {
  if (ratio_ == 1.0) return;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  // Low quality is plenty: the band limit that follows keeps only the lowest eighth of the
  // new rate, far below where the resampler's own filter begins to fall.
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_ = soxr_create(1.0, ratio_, 1, &error, &io, &quality, &runtime);
  if (error != nullptr) throw std::runtime_error(std::string("resampler: ") + error);
}

Resampler::~Resampler() {
  if (soxr_ != nullptr) soxr_delete(soxr_);
}

void Resampler::run(const float* in, std::size_t length, std::vector<float>& out) {
  // Asks for room for the whole output of the block and a little more each round; the
  // resampler keeps what it cannot give yet.
  for (;;) {
    const std::size_t room = static_cast<std::size_t>(static_cast<double>(length) * ratio_) + 1024;
    const std::size_t start = out.size();
    out.resize(start + room);
    std::size_t taken = 0, given = 0;
    soxr_process(soxr_, in, length, &taken, out.data() + start, room, &given);
    out.resize(start + given);
    if (in != nullptr) {
      in += taken;
      length -= taken;
      if (length == 0) return;
    } else if (given == 0) {
      return;
    }
  }
}

void Resampler::process(std::span<const float> in, std::vector<float>& out) {
  if (soxr_ == nullptr) {
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  run(in.data(), in.size(), out);
}

void Resampler::finish(std::vector<float>& out) {
  if (soxr_ != nullptr) run(nullptr, 0, out);
}

}  // namespace prep
