/*
 * Gives a sink the whole signal on each pass, from the reader until a complete copy exists and
 * from that copy afterwards. A pass from the reader hands each resampled block to the sink first
 * and then to the temporary file. The copy is adopted only when that pass ends without a read
 * error, so later passes never meet a partial one.
 */
#include "prep/resampled_recording.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "prep/resampler.h"

namespace prep {

namespace {
constexpr std::size_t kBlockFrames = 1 << 14;
}

ResampledRecording::ResampledRecording(AudioReader& reader, const Resampling& resampling)
    : reader_(reader), resampling_(resampling) {}

void ResampledRecording::keepBeside(const std::string& finalName) { copyBeside_ = finalName; }

bool ResampledRecording::pass(const BlockSink& sink, const FramesDone& progress) {
  if (copy_) return fromCopy(sink, progress);
  fromRecording(sink, progress);
  return true;
}

void ResampledRecording::fromRecording(const BlockSink& sink, const FramesDone& progress) {
  // One pass tries to keep a copy, whether or not it can.
  const std::string beside = std::exchange(copyBeside_, {});
  auto copy = std::make_unique<TemporaryFile>();
  if (beside.empty() || !copy->create(beside)) copy.reset();
  std::int64_t samples = 0;
  const auto deliver = [&](std::span<const float> block) {
    sink(block);
    // The first failed write drops the copy, while the sink goes on getting its blocks.
    if (copy && !copy->write(block.data(), block.size_bytes())) copy.reset();
    samples += static_cast<std::int64_t>(block.size());
  };

  Resampler resampler(resampling_.ratio);
  const auto channels = static_cast<std::size_t>(reader_.channels());
  std::vector<float> block(kBlockFrames * channels), mixed, resampled;
  mixed.reserve(kBlockFrames);
  const auto mean = static_cast<float>(resampling_.mean);
  reader_.rewind();
  for (;;) {
    const std::size_t got = reader_.read(block);
    if (got == 0) break;
    mixed.clear();
    // The channels of a frame lie side by side: with two of them, frame 3 starts at block[6].
    for (std::size_t i = 0; i < got; ++i)
      mixed.push_back(mix(&block[i * channels], resampling_.choice) - mean);
    resampled.clear();
    resampler.process(mixed, resampled);
    deliver(resampled);
    progress(static_cast<double>(got));
  }
  resampled.clear();
  // The resampler can still hold samples back after the last block; without this the signal would
  // lose its end.
  resampler.finish(resampled);
  deliver(resampled);
  // A recording that could not be read to its end fails the run; its copy is of no use.
  if (copy && reader_.error().empty()) {
    copy_ = std::move(copy);
    copied_ = samples;
  }
}

bool ResampledRecording::fromCopy(const BlockSink& sink, const FramesDone& progress) {
  std::vector<float> block(kBlockFrames);
  for (std::int64_t at = 0; at < copied_;) {
    const auto n =
        static_cast<std::size_t>(std::min(static_cast<std::int64_t>(block.size()), copied_ - at));
    if (!copy_->readAt(block.data(), n * sizeof(float), at * static_cast<long>(sizeof(float)))) {
      error_ = copy_->error();
      return false;
    }
    sink({block.data(), n});
    // Progress counts frames of the recording, so at a ratio of 0.5 a block of 16384 samples
    // stands for 32768 frames.
    progress(static_cast<double>(n) / resampling_.ratio);
    at += static_cast<std::int64_t>(n);
  }
  return true;
}

}  // namespace prep
