#include "prep/wave/pipeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "prep/common/failure.h"
#include "prep/recording/filters.h"
#include "prep/recording/resampler.h"
#include "prep/wave/chain.h"
#include "prep/wave/level.h"
#include "prep/wave/wave_format.h"

namespace prep {

namespace {

// The samples for which the resampler takes a whole number of frames: the half cell comes out
// right to a part in ten thousand.
constexpr std::int64_t kGrid = 4096;
// A piece is three seconds of tape. Before it, the slowest filter (the undoing of a high-pass)
// settles for this many half cells; the filters look far less ahead, a third of it.
constexpr std::int64_t kPieceLength = 16 * kGrid;
constexpr double kSettlingHalfCells = 320.0;
// Half cells behind the recording's end, and those the muting keeps before the first leader.
constexpr double kTailHalfCells = 16.0, kLeadInHalfCells = 16.0;
// A quiet stretch is muted from this length on: 30 ms of tape.
constexpr double kQuietHalfCells = 55.0;
// The demodulator takes four samples a cell: its band ends at half that rate.
constexpr double kHeardTop = 4.0, kHeardReach = 1.25;
// Samples that go through the stages at a time: they stay in the processor's nearest cache.
constexpr std::size_t kBlock = 2048;

// The signal after the stages, sample for sample.
std::vector<float> through(Chain chain, std::span<const float> signal) {
  std::vector<float> out;
  out.reserve(signal.size());
  for (std::size_t at = 0; at < signal.size(); at += kBlock)
    chain.process(signal.subspan(at, std::min(kBlock, signal.size() - at)), out);
  chain.finish(out);
  return out;
}

}  // namespace

Pipeline::Pipeline(const Recording& recording, const RecordingAnalysis& analysis,
                   const Steps& steps)
    : recording_(recording), analysis_(analysis), steps_(steps) {
  if (steps.resample) {
    samples_ = kGrid;
    frames_ = std::llround(kGrid * analysis.halfCell / kPreparedHalfCell);
  }
  settling_ = std::llround(kSettlingHalfCells * halfCell());
  pieceLength_ = std::max(kPieceLength, 2 * settling_);
  const double length =
      static_cast<double>(recording.frames()) * ratio() + kTailHalfCells * halfCell();
  // The decoder counts positions in 32 bits, and looks a little past the end.
  if (length > static_cast<double>(std::numeric_limits<std::int32_t>::max() - 16 * pieceLength_))
    throw Failure(recording.name(),
                  "too long: the prepared recording would pass the 2 GiB that tarn can address");
  length_ = std::llround(length);
}

Chain Pipeline::bandStages(const Setting& setting) const {
  Chain chain;
  if (setting.regenerated()) {
    chain.add(makeBandLimit(halfCell(), kHeardTop, kHeardReach));
    return chain;
  }
  for (const ChainStep& step : chainSteps()) {
    if (step.section != Section::Band || !taken(step, steps_)) continue;
    if (step.step == Step::Wander) chain.add(makeWanderRemoval(halfCell()));
    if (step.step == Step::BandLimit)
      chain.add(makeBandLimit(halfCell(), setting.bandTop, reachFor(setting.bandTop)));
  }
  return chain;
}

Chain Pipeline::levelStages(const Setting& setting, std::int64_t start) const {
  const double h = halfCell();
  Chain chain;
  // No deck cuts the bass at or above the leader's own tone.
  double corner = std::min(setting.undoHz / rate(), 0.9 * leaderFrequency(std::max(h, 2.0)));
  LevelSettings level;
  for (const ChainStep& step : chainSteps()) {
    if (step.section != Section::Level) continue;
    const bool on = taken(step, steps_);
    if (step.step == Step::HighPassUndo) {
      if (!on) corner = 0.0;
      if (corner > 0.0) chain.add(makeHighPassUndo(corner));
    }
    if (step.step == Step::Envelope) level.envelope = on;
    if (step.step == Step::Mute) level.mute = on;
  }
  level.halfCell = h;
  level.level = analysis_.level * highPassUndoGain(corner, leaderFrequency(h));
  level.holdOverHalfWaves = setting.bandTop == kSmoothTop;
  level.quietLength = static_cast<std::size_t>(kQuietHalfCells * h);
  // The noise as the leaders show it: their peak over the signal-to-noise ratio.
  const double noise =
      level.level / std::sqrt(2.0) / std::pow(10.0, analysis_.fullBandSnrDb / 20.0);
  level.quiet = quietLevel(level.level, noise);
  level.muteBefore =
      static_cast<std::int64_t>(analysis_.leaders.front().first * ratio() - kLeadInHalfCells * h) -
      start;
  chain.add(makeLevel(level));
  return chain;
}

Pipeline::Made Pipeline::make(Stretch stretch, std::span<const Setting> settings) const {
  const std::int64_t start =
      std::max<std::int64_t>(stretch.from - settling_, 0) / samples_ * samples_;
  // Edges written on the tape jump as a splice does: there only the wave's shape tells. The
  // jumps are looked for at the recording's own rate, which keeps them steepest.
  const bool jumps = !writtenInEdges(analysis_) &&
                     std::any_of(settings.begin(), settings.end(),
                                 [](const Setting& setting) { return setting.regenerated(); });
  // A thread keeps their memory from one piece to the next.
  thread_local std::vector<float> frames;
  frames.clear();
  if (jumps)
    frames.reserve(
        static_cast<std::size_t>((stretch.to + settling_ / 3 - start) * frames_ / samples_ + 1));
  const std::vector<float> signal =
      resampled({start, stretch.to + settling_ / 3}, jumps ? &frames : nullptr);
  Made made;
  if (jumps) {
    const FrameStretch wanted{stretch.from * frames_ / samples_, stretch.to * frames_ / samples_};
    made.breaks =
        findBreaks(frames, start / samples_ * frames_, wanted, analysis_.halfCell, analysis_.level);
    for (WaveBreak& jump : made.breaks) jump.at = jump.at * samples_ / frames_;
  }
  const auto wanted = [&](const std::vector<float>& all) {
    return std::span(all).subspan(static_cast<std::size_t>(stretch.from - start),
                                  static_cast<std::size_t>(stretch.length()));
  };

  // A setting shares the stages it has in common with the one before it.
  std::vector<float> limited, levelled;
  const Setting* before = nullptr;
  for (const Setting& setting : settings) {
    const bool newBand =
        !before || before->way != setting.way || before->bandTop != setting.bandTop;
    if (newBand) limited = through(bandStages(setting), signal);
    Samples& wave = made.waves.emplace_back();
    if (setting.regenerated()) {
      made.heard.assign(wanted(limited).begin(), wanted(limited).end());
    } else {
      if (newBand || before->undoHz != setting.undoHz)
        levelled = through(levelStages(setting, start), limited);
      quantise(wanted(levelled), setting.inverted ? -1.0f : 1.0f, wave);
    }
    before = &setting;
  }
  return made;
}

// The stretch, which begins on the grid, with silence behind the recording's end.
std::vector<float> Pipeline::resampled(Stretch stretch, std::vector<float>* frames) const {
  const auto mean = static_cast<float>(taken(Step::DcOffset, steps_) ? analysis_.mean : 0.0);
  Resampler resampler(frames_, samples_);
  std::vector<float> block, signal;
  // Where the frames are wanted, they are mixed into them, and resampled from there.
  std::vector<float>& mixed = frames != nullptr ? *frames : block;
  signal.reserve(static_cast<std::size_t>(stretch.length() + kGrid));
  recording_.read({stretch.from / samples_ * frames_, stretch.to * frames_ / samples_},
                  [&](std::span<const float> read) {
                    if (frames == nullptr) mixed.clear();
                    const std::size_t from = mixed.size();
                    mix(read, analysis_.choice, mean, mixed);
                    resampler.process(std::span(mixed).subspan(from), signal);
                  });
  resampler.finish(signal);
  signal.resize(static_cast<std::size_t>(stretch.length()));
  return signal;
}

std::size_t Pipeline::bytesToMake(std::size_t settings) const {
  // The signal as floats at four points of the pipeline, and the waves; the frames.
  const double frames = sizeof(float) / ratio();
  return static_cast<std::size_t>(static_cast<double>(pieceLength_ + 2 * settling_) *
                                  (4 * sizeof(float) + static_cast<double>(settings) + frames));
}

std::size_t Pipeline::pieces() const {
  return static_cast<std::size_t>((length_ + pieceLength_ - 1) / pieceLength_);
}

Stretch Pipeline::piece(std::size_t index) const {
  const std::int64_t from = static_cast<std::int64_t>(index) * pieceLength_;
  return {from, std::min(from + pieceLength_, length_)};
}

std::vector<std::int64_t> Pipeline::dataStarts() const {
  std::vector<std::int64_t> starts;
  for (const double frame : analysis_.dataStarts) starts.push_back(std::llround(frame * ratio()));
  return starts;
}

std::vector<PreparedLeader> Pipeline::leaders() const {
  std::vector<PreparedLeader> leaders;
  for (const Leader& leader : analysis_.leaders)
    leaders.push_back({leader.first * ratio(), leader.last * ratio(), leader.intervals,
                       leader.level, leader.lastHalfCell * ratio(), leader.beforeData});
  return leaders;
}

}  // namespace prep
