// The whole preparation, from the frames of the recording to the samples that tarn reads:
//
//   recording -> channels mixed, DC out -> resampled -+-> band limited -> the demodulator
//                  |                                  |
//                  +-> the wave's jumps -> the demodulator
//                                                     |
//     for each setting of the filtered wave:          +-> wander removed -> band limited
//       -> deck's high-pass undone -> levelled and muted -> polarity -> 8 bits
//
// Any stretch of the prepared signal can be made by itself, on any thread: it is made from a
// little more of the recording on either side, in which the filters settle.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "prep/recording/positions.h"
#include "prep/recording/recording.h"
#include "prep/recording/recording_analysis.h"
#include "prep/recording/stage.h"
#include "prep/wave/breaks.h"
#include "prep/wave/setting.h"

namespace prep {

// The half cell of the prepared recording, in samples: tarn's default N=17 and MIN=6 fit it.
inline constexpr double kPreparedHalfCell = 12.0;

using Samples = std::vector<std::uint8_t>;

class Pipeline {
 public:
  Pipeline(const Recording& recording, const RecordingAnalysis& analysis, const Steps& steps);

  // Of the prepared signal: its samples a second, to a half cell, and in all. It outlasts the
  // recording by a few cells, which the decoder needs behind a last bit.
  double rate() const { return recording_.rate() * ratio(); }
  double halfCell() const { return analysis_.halfCell * ratio(); }
  std::int64_t length() const { return length_; }
  // Where the last frame of the recording lies.
  std::int64_t recordingEnd() const { return (recording_.frames() - 1) * samples_ / frames_; }
  // What the analysis saw, in samples of the prepared signal.
  std::vector<PreparedLeader> leaders() const;
  std::vector<std::int64_t> dataStarts() const;

  // The signal is made in these pieces, however many cores make them.
  std::size_t pieces() const;
  Stretch piece(std::size_t index) const;

  struct Made {
    std::vector<Samples> waves;     // for each setting of the filtered wave asked for
    std::vector<float> heard;       // what the demodulator hears, if Regenerated was asked for
    std::vector<WaveBreak> breaks;  // where the wave jumps, for it too
  };
  Made make(Stretch stretch, std::span<const Setting> settings) const;
  // The memory that making a piece takes.
  std::size_t bytesToMake(std::size_t settings) const;

 private:
  double ratio() const { return static_cast<double>(samples_) / static_cast<double>(frames_); }
  // The stretch; and the frames it is made of, mixed, if asked for.
  std::vector<float> resampled(Stretch stretch, std::vector<float>* frames = nullptr) const;
  Chain bandStages(const Setting& setting) const;
  Chain levelStages(const Setting& setting, std::int64_t start) const;

  const Recording& recording_;
  const RecordingAnalysis& analysis_;
  Steps steps_;
  // Exactly `samples_` of the signal for `frames_` of the recording: at every multiple of the
  // two, a stretch begins on a frame.
  std::int64_t frames_ = 1, samples_ = 1;
  std::int64_t settling_, pieceLength_, length_;
};

}  // namespace prep
