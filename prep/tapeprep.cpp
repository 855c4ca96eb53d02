#include "prep/tapeprep.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "prep/audio_reader.h"
#include "prep/filters.h"
#include "prep/plot.h"
#include "prep/preparation.h"
#include "prep/progress.h"
#include "prep/recording_analysis.h"
#include "prep/report.h"
#include "prep/split.h"
#include "prep/tape_files.h"
#include "prep/temporary_file.h"
#include "prep/trial_decode.h"
#include "prep/wave_writer.h"

namespace prep {

namespace {

// A setting of the filters: the band's top, and the corner of a deck's high-pass undone (in
// Hz of the tape as it was recorded; 0 for none).
struct Setting {
  double bandTop;
  double undoHz;
};
// The corners tried for each band: none, then the range cassette decks have.
constexpr double kUndoCorners[] = {0.0, 100.0, 200.0, 300.0};
// A setting that reads every bit without an alert is good enough when no more than this
// share of them was read by a hair.
constexpr double kDoubtfulShare = 0.01;
// Samples the muting keeps before the first leader, in half cells.
constexpr double kLeadIn = 16.0;
// A quiet stretch is muted from this length on.
constexpr double kQuietSeconds = 0.03;
// Below this peak a recording holds nothing but digital silence (a step of 16 bits).
constexpr double kSilence = 1.0 / 32768.0;

struct Failure {
  std::string message;
};

[[noreturn]] void failWith(const std::string& message) { throw Failure{message}; }

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

class Run {
 public:
  explicit Run(const Options& options) : o_(options) {}

  int go() {
    checkNames();
    open();
    const bool terminal = errorIsTerminal() && !o_.quiet;
    const double seconds = static_cast<double>(reader_.frames()) / reader_.rate();
    progress_ = std::make_unique<Progress>(terminal && seconds > 30.0);
    analyse();
    chooseSettings();
    tryAll();
    finishOutput();
    progress_->finish();
    if (o_.json)
      writeJson(stdout, result_);
    else if (!o_.quiet)
      writeReport(stderr, result_);
    if (result_.chosen.files.empty()) {
      std::fprintf(stderr,
                   "tapeprep: %s: no file found: the decoder met no sync byte behind a leader of "
                   "%ld equal bits (the prepared recording is written all the same)\n",
                   o_.recording.c_str(), kLeaderBits);
      return kFailed;
    }
    return 0;
  }

 private:
  void checkNames() {
    struct stat info {};
    if (::stat(o_.recording.c_str(), &info) != 0)
      failWith(o_.recording + ": " + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) failWith(o_.recording + ": " + std::strerror(EISDIR));
    if (info.st_size == 0 && S_ISREG(info.st_mode)) failWith(o_.recording + ": the file is empty");
    std::vector<std::string> outputs{o_.output};
    if (!o_.plot.empty()) outputs.push_back(o_.plot);
    for (const std::string& name : outputs) {
      if (sameFile(o_.recording, name))
        failWith(name + ": the output would overwrite the recording itself");
      struct stat out {};
      if (::stat(name.c_str(), &out) == 0 && S_ISDIR(out.st_mode))
        failWith(name + ": " + std::strerror(EISDIR));
      // A folder that cannot take the output fails the run now, not after the long work.
      TemporaryFile probe;
      if (!probe.create(name)) failWith(probe.error());
    }
  }

  void open() {
    if (!reader_.open(o_.recording))
      failWith(o_.recording + ": not a recording that can be read (" + reader_.error() + ")");
    if (reader_.frames() <= 0) failWith(o_.recording + ": the recording holds no samples");
    if (o_.channel >= reader_.channels())
      failWith(o_.recording + ": has no channel " + std::to_string(o_.channel + 1) + " (it has " +
               std::to_string(reader_.channels()) + ")");
    result_.recording = o_.recording;
    result_.output = o_.output;
    result_.format = reader_.formatName();
    result_.channels = reader_.channels();
    result_.rate = reader_.rate();
    result_.frames = static_cast<long>(reader_.frames());
  }

  void analyse() {
    progress_->startPass("analysing", static_cast<double>(reader_.frames()));
    RecordingAnalysis& a = result_.analysis;
    a = analyseRecording(reader_, o_.channel,
                         [this](long n) { progress_->advance(static_cast<double>(n)); });
    if (!reader_.error().empty()) failWith(o_.recording + ": read error: " + reader_.error());
    double peak = 0.0;
    for (const ChannelAnalysis& c : a.channels) peak = std::max(peak, c.peak);
    if (a.silent || peak < kSilence) failWith(o_.recording + ": the recording is silent");
    // The decoder counts positions in 32 bits.
    const double prepared =
        static_cast<double>(reader_.frames()) *
        (o_.resample && a.halfCell > 0.0 ? kPreparedHalfCell / a.halfCell : 1.0);
    if (prepared > 2147483647.0 - 2.0 * kWaveHeaderBytes)
      failWith(o_.recording +
               ": too long: the prepared recording would pass the 2 GiB that tarn can address");
    if (a.halfCell <= 0.0)
      failWith(o_.recording +
               ": no leader found: nowhere does the tape repeat one bit long enough (" +
               std::to_string(kLeaderBits) + " equal bits) to carry a file");
  }

  // The settings to try, in order: the band for a smooth wave, then the band for a wave of
  // edges (which also serves a clipped or a worn tape now and then), each as recorded first
  // and then with a deck's high-pass undone.
  void chooseSettings() {
    for (const double band : {kSmoothTop, kEdgesTop})
      for (const double corner : kUndoCorners)
        if ((o_.undo || corner == 0.0) && (o_.bandLimit || band == kSmoothTop))
          settings_.push_back({band, corner});
  }

  // Prepared samples per frame of the recording.
  double ratio() const { return o_.resample ? kPreparedHalfCell / result_.analysis.halfCell : 1.0; }

  Resampling resampling() const {
    const RecordingAnalysis& a = result_.analysis;
    return {a.choice, o_.dc ? a.mean : 0.0, ratio()};
  }

  Preparation preparation(const Setting& setting) const {
    const RecordingAnalysis& a = result_.analysis;
    Preparation p;
    const double halfCell = a.halfCell * ratio();
    const double rate = reader_.rate() * ratio();
    p.undoCorner = setting.undoHz / rate;
    p.wander = o_.dc;
    p.bandLimit = o_.bandLimit;
    p.bandTop = setting.bandTop;
    p.level.halfCell = halfCell;
    p.level.level = a.level * highPassUndoGain(p.undoCorner, leaderFrequency(halfCell));
    p.level.envelope = o_.envelope;
    p.level.holdOverHalfWaves = setting.bandTop == kSmoothTop;
    p.level.mute = o_.mute;
    p.level.quietLength = static_cast<std::size_t>(kQuietSeconds * rate);
    // The noise as the leaders show it: their peak over the signal-to-noise ratio.
    const double noise = p.level.level / std::sqrt(2.0) / std::pow(10.0, a.snrDb / 20.0);
    p.level.quiet = quietLevel(p.level.level, noise);
    p.level.muteBefore =
        static_cast<std::int64_t>(a.leaders.front().first * ratio() - kLeadIn * halfCell);
    return p;
  }

  // Prepares the recording with each corner in turn, in both polarities unless the polarity
  // is kept, and decodes each over the whole recording; the best so far stays, the others
  // are removed. The recording is read and resampled once: the settings after the first
  // take it from a copy that the first pass keeps.
  void tryAll() {
    ResampledRecording recording(reader_, resampling());
    if (settings_.size() > 1) recording.keepBeside(o_.output);
    // Both polarities are tried until a setting reads cleanly in one and less in the other:
    // the polarity belongs to the recording, not to the filters.
    std::vector<bool> polarities{false};
    if (o_.polarity) polarities.push_back(true);
    for (std::size_t t = 0; t < settings_.size(); ++t) {
      const Setting& setting = settings_[t];
      const Preparation p = preparation(setting);
      const double rate = reader_.rate() * ratio();
      result_.preparedRate = rate;
      result_.preparedHalfCell = result_.analysis.halfCell * ratio();
      const auto fileRate = static_cast<std::uint32_t>(std::lround(rate));
      std::vector<std::unique_ptr<WaveWriter>> writers;
      for (std::size_t k = 0; k < polarities.size(); ++k) {
        writers.push_back(std::make_unique<WaveWriter>());
        if (!writers[k]->create(o_.output, fileRate)) failWith(writers[k]->error());
      }
      progress_->startPass("preparing, setting " + std::to_string(t + 1) + " of up to " +
                               std::to_string(settings_.size()),
                           static_cast<double>(reader_.frames()));
      const bool made = prepare(
          recording, p,
          [&](std::span<const float> block) {
            for (std::size_t k = 0; k < polarities.size(); ++k)
              writers[k]->write(block, polarities[k]);
          },
          [this](double frames) { progress_->advance(frames); });
      if (!reader_.error().empty()) failWith(o_.recording + ": read error: " + reader_.error());
      if (!made) failWith(recording.error());
      std::vector<Trial> trials;
      for (std::size_t k = 0; k < polarities.size(); ++k) {
        if (!writers[k]->close()) failWith(writers[k]->error());
        Trial trial;
        trial.undoHz = setting.undoHz;
        trial.bandTop = o_.bandLimit ? setting.bandTop : 0.0;
        trial.inverted = polarities[k];
        TapeFileFinder finder(o_.sync);
        decodeBits(writers[k]->path(), kWaveHeaderBytes, result_.preparedHalfCell,
                   [&](const DecodedBit& bit) { finder.take(bit); });
        trial.files = finder.finish();
        result_.trials.push_back(trial);
        trials.push_back(trial);
        if (!best_ || trial.betterThan(result_.chosen)) {
          result_.chosen = trial;
          best_ = std::move(writers[k]);
          bestRate_ = fileRate;
        }
      }
      // A wrong polarity can read a sync byte behind a leader too, but never cleanly.
      const Trial& better =
          trials.size() == 2 && trials[1].betterThan(trials[0]) ? trials[1] : trials[0];
      if (trials.size() == 2 && trials[0].files.size() != trials[1].files.size() &&
          better.alerts() == 0)
        polarities = {better.inverted};
      // A file behind every leader (or the leader inside a file's data, a run of equal
      // bytes), every bit of each read without an alert and hardly one by a hair: no other
      // setting can read more, or with more to spare.
      const Trial& best = result_.chosen;
      const bool marginal =
          best.doubtful() > kDoubtfulShare * 8.0 * static_cast<double>(best.bytes());
      if (best.alerts() == 0 && !marginal && everyLeaderRead()) break;
    }
  }

  bool everyLeaderRead() const {
    const auto& files = result_.chosen.files;
    for (const Leader& leader : result_.analysis.leaders) {
      const double at = leader.first * ratio() + kWaveHeaderBytes;
      const double slack = kLeadIn * result_.preparedHalfCell;
      const bool read = std::any_of(files.begin(), files.end(), [&](const TapeFile& f) {
        return at >= f.leaderStart - slack && at <= f.end + slack;
      });
      if (!read) return false;
    }
    return true;
  }

  void finishOutput() {
    const Trial& chosen = result_.chosen;
    if (o_.dc) result_.steps.push_back("DC and wander removed");
    if (o_.polarity && chosen.inverted) result_.steps.push_back("polarity turned");
    if (o_.resample) result_.steps.push_back("resampled");
    if (o_.bandLimit) result_.steps.push_back("band limited");
    result_.steps.push_back(o_.envelope ? "envelope followed" : "one gain");
    if (o_.mute) result_.steps.push_back("noise muted");
    const auto& files = chosen.files;
    // Nothing is written over the recording, not even the recording of one of its files.
    for (std::size_t i = 0; o_.split && i < files.size(); ++i)
      if (sameFile(o_.recording, splitName(o_.output, i)))
        failWith(splitName(o_.output, i) + ": the output would overwrite the recording itself");
    if (!best_->commit(o_.output)) failWith(best_->error());
    if (o_.split) {
      const auto starts = splitStarts(files, kLeadIn * result_.preparedHalfCell);
      for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = splitName(o_.output, i);
        const std::int64_t to = i + 1 < files.size() ? starts[i + 1] : best_->samples();
        std::string error;
        if (!writePiece(o_.output, starts[i], to, name, bestRate_, error)) failWith(error);
        result_.splits.push_back(name);
      }
    }
    if (!o_.plot.empty()) {
      std::string error;
      if (!writePlot(o_.plot, o_.output, result_, error)) failWith(error);
      result_.plot = o_.plot;
    }
  }

  const Options& o_;
  AudioReader reader_;
  std::vector<Setting> settings_;
  std::unique_ptr<Progress> progress_;
  PrepResult result_;
  std::unique_ptr<WaveWriter> best_;
  std::uint32_t bestRate_ = 0;
};

}  // namespace

int runTapeprep(const Options& options) {
  try {
    return Run(options).go();
  } catch (const Failure& failure) {
    std::fprintf(stderr, "tapeprep: %s\n", failure.message.c_str());
    return kFailed;
  }
}

}  // namespace prep
