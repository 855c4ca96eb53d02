#include "prep/wave/trial_decode.h"

#include <algorithm>
#include <cmath>

#include "decoder/extremum_search.h"
#include "decoder/sample_stream.h"
#include "platform/run_end.h"
#include "prep/wave/core_trial.h"

namespace prep {

namespace {

// Longer than this many half cells without a turn, the wave has stopped.
constexpr double kGapHalfCells = 4.0;
// A search that has come this far without an end is in silence, and need not start over
// from so far back with the next block.
constexpr double kLongestSearch = 256.0;

}  // namespace

DecoderFit fitDecoder(double h) {
  // Between one and two half cells for N, a half for MIN, a little less for the window.
  return {static_cast<int>(std::lround(1.45 * h)), static_cast<int>(std::lround(0.5 * h)),
          static_cast<int>(std::lround(0.42 * h))};
}

Settings trialSettings(double halfCell) {
  Settings trial;
  const DecoderFit fit = fitDecoder(halfCell);
  trial.N = static_cast<std::int16_t>(fit.N);
  trial.MIN = static_cast<std::int16_t>(fit.MIN);
  trial.GL = static_cast<std::int16_t>(fit.GL);
  // No byte is this sync byte: the assembler never writes, so the decoder never stops to
  // alert anyone.
  trial.SYNXRO = -1;
  return trial;
}

TrialDecode::TrialDecode(const Settings& core, double halfCell, std::int64_t start)
    : core_(core), halfCell_(halfCell), start_(static_cast<std::int32_t>(start)) {}

std::span<const DecodedBit> TrialDecode::take(std::span<const std::uint8_t> block) {
  const auto held = static_cast<std::int32_t>(window_.size());
  next_ = std::max(next_, held - static_cast<std::int32_t>(kLongestSearch * halfCell_));
  const std::int32_t done = std::min(next_, held);
  window_.erase(window_.begin(), window_.begin() + done);
  window_.insert(window_.end(), block.begin(), block.end());
  start_ += done;
  next_ -= done;
  last_ -= done;
  bits_.clear();

  const CoreTrial core(core_);
  sampleStream.open(window_);
  try {
    decodeWindow();
  } catch (const platform::RunEnd&) {
    // The search that met the window's end starts over with the next block.
  }
  return bits_;
}

void TrialDecode::decodeWindow() {
  if (begun_) {
    sampleStream.seek(next_);
    lastTransition = last_;
  } else {
    settings.BEG = next_;
    findFirstExtremum();
    begun_ = true;
  }
  const auto gap = static_cast<std::int32_t>(kGapHalfCells * halfCell_);
  const auto toBins = static_cast<float>(kBinsPerHalfCell / halfCell_);
  for (;;) {
    next_ = sampleStream.tell();
    last_ = lastTransition;
    const bool waiting = state_ == BitState::WaitZero || state_ == BitState::WaitOne;
    state_ = stepBitRecovery(state_);

    const std::int32_t interval = lastTransition - last_;
    const auto bin = static_cast<int>(static_cast<float>(std::min(interval, gap)) * toBins + 0.5f);
    if (static_cast<std::size_t>(bin) < intervals_.size()) ++intervals_[bin];
    afterGap_ |= interval > gap;
    doubtful_ |= !clearInterval(bin);
    // Entering AfterZero the decoder has taken a 0, entering AfterOne a 1.
    if (state_ == BitState::AfterZero || state_ == BitState::AfterOne) {
      bits_.push_back({start_ + candidatePos, state_ == BitState::AfterOne, waiting && longInterval,
                       afterGap_, doubtful_});
      afterGap_ = doubtful_ = false;
    }
  }
}

}  // namespace prep
