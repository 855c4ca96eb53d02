// A moving window on a long signal that comes in blocks: the demodulator looks ahead and goes
// back within it, and says what it is done with. Before its start and after its end the
// signal is silence.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace prep {

class SignalWindow {
 public:
  // Appends the signal's next block; false at its end.
  using Source = std::function<bool(std::vector<float>&)>;

  explicit SignalWindow(Source source) : source_(std::move(source)) {}

  // The `count` samples from `from` on, valid until the next call.
  const float* at(std::int64_t from, std::int64_t count) {
    if (from < start_ || from + count > end()) [[unlikely]]
      reach(from, from + count);
    return samples_.data() + (from - start_);
  }
  // No sample before this one will be asked for again.
  void forget(std::int64_t before) { needed_ = before; }

 private:
  std::int64_t end() const { return start_ + static_cast<std::int64_t>(samples_.size()); }

  void reach(std::int64_t from, std::int64_t to) {
    while (end() < to) {
      const std::int64_t done = std::clamp(needed_, start_, end()) - start_;
      samples_.erase(samples_.begin(), samples_.begin() + done);
      start_ += done;
      if (!source_(samples_)) samples_.resize(static_cast<std::size_t>(to - start_) + kSilence);
    }
    if (from < start_) {
      samples_.insert(samples_.begin(), static_cast<std::size_t>(start_ - from), 0.0f);
      start_ = from;
    }
  }

  static constexpr std::size_t kSilence = 4096;  // added at a time past the end

  Source source_;
  std::vector<float> samples_;
  std::int64_t start_ = 0, needed_ = 0;
};

}  // namespace prep
