#include "prep/recording/resampler.h"

#include <mutex>

#include "prep/common/failure.h"

namespace prep {

namespace {

void check(soxr_error_t error) {
  if (error != nullptr) throw Failure("resampler", error);
}

}  // namespace

Resampler::Resampler(std::int64_t frames, std::int64_t samples)
    : ratio_(static_cast<double>(samples) / static_cast<double>(frames)) {
  if (frames == samples) return;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  // Low quality is plenty: the band limit that follows keeps only the lowest eighth of the
  // new rate, far below where the resampler's own filter begins to fall.
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_LQ, 0);
  // A resampler serves one piece of the recording: a small table, quickly made, pays best.
  soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  runtime.flags |= SOXR_COEF_INTERP_LOW;
  // The library sets up tables of the whole process as it makes a resampler.
  static std::mutex making;
  const std::lock_guard lock(making);
  soxr_error_t error = nullptr;
  soxr_.reset(soxr_create(static_cast<double>(frames), static_cast<double>(samples), 1, &error, &io,
                          &quality, &runtime));
  check(error);
}

void Resampler::run(const float* in, std::size_t length, std::vector<float>& out) {
  // Asks for room for the whole output of the block and a little more each round; the
  // resampler keeps what it cannot give yet.
  for (;;) {
    const std::size_t room = static_cast<std::size_t>(static_cast<double>(length) * ratio_) + 1024;
    const std::size_t start = out.size();
    out.resize(start + room);
    std::size_t taken = 0, given = 0;
    check(soxr_process(soxr_.get(), in, length, &taken, out.data() + start, room, &given));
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
  if (soxr_)
    run(in.data(), in.size(), out);
  else
    out.insert(out.end(), in.begin(), in.end());
}

void Resampler::finish(std::vector<float>& out) {
  if (soxr_) run(nullptr, 0, out);
}

}  // namespace prep
