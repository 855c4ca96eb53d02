#include "prep/cli/tapeprep.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "platform/glyphs.h"
#include "prep/common/failure.h"
#include "prep/common/in_order.h"
#include "prep/common/text.h"
#include "prep/findings/advice.h"
#include "prep/findings/labels.h"
#include "prep/findings/outputs.h"
#include "prep/findings/plot.h"
#include "prep/findings/prepared_tape.h"
#include "prep/findings/report.h"
#include "prep/judge/judge.h"
#include "prep/merge/takes.h"
#include "prep/search/trial_pass.h"

namespace prep {

namespace {

// A shorter recording is done before a progress bar could be read.
constexpr double kProgressSeconds = 30.0;

// The outputs whose names are known beforehand: one that cannot be written fails the run
// before the long work.
struct NamedOutputs {
  NamedOutputs(const Options& o, Outputs& outputs) {
    if (!o.extract.empty()) outputs.addFolder(o.extract);
    if (o.output == "-" && ::isatty(STDOUT_FILENO) == 1)
      throw Failure("standard output", "a recording is not written to a terminal");
    if (!o.output.empty()) prepared = &outputs.add(o.output);
    if (o.split && prepared->inPlace())
      throw Failure(o.output, "--split names its recordings after the output, which is no file");
    if (o.json) outputs.add("-");  // so that nothing else goes there
    if (!o.plot.empty()) plot = &outputs.add(o.plot);
    if (!o.labels.empty()) labels = &outputs.add(o.labels);
  }
  Output *prepared = nullptr, *plot = nullptr, *labels = nullptr;
};

SettingSearch searchSettings(const Pipeline& pipeline, const Steps& steps, TapeKind kind,
                             int threads, Progress& progress) {
  SettingSearch search(steps, pipeline.halfCell(), pipeline.dataStarts());
  for (std::vector<Setting> settings; !(settings = search.propose()).empty();) {
    progress.startPass("trying " + counted(std::ssize(settings), "setting"), pipeline.pieces());
    search.take(trySettings(pipeline, settings, kind, threads, progress));
  }
  return search;
}

// The files in the folder from before that may be taken for this tape's.
std::vector<std::string> staleFiles(const Options& o, const Outputs& outputs) {
  std::vector<std::string> stale;
  for (const std::string& name : outputs.othersInFolder())
    if (looksExtracted(name)) stale.push_back(std::filesystem::path(o.extract) / name);
  return stale;
}

std::string warningOfStale(const std::vector<std::string>& stale) {
  std::string names;
  for (const std::string& name : stale) names += (names.empty() ? "" : ", ") + name;
  return names + (stale.size() > 1 ? " were there before: they are" : " was there before: it is") +
         " not from this recording";
}

void deliver(const std::string& report, int fd, const char* name) {
  if (!platform::writeAll(fd, report.data(), report.size())) throw Failure(name);
}

// A pipe is copied before anything else can be done: a terminal sees how far it has come.
void loadShowing(Recording& recording, bool quiet) {
  Progress reading(!quiet);
  recording.load(reading);
}

// A recording read as far as its files: analysed, prepared, and every setting tried.
struct Searched {
  Searched(const Recording& recording, const Options& o, int threads, Progress& progress)
      : analysis(analyseRecording(recording, o.channel, threads, progress)),
        pipeline(recording, analysis, o.steps),
        search(searchSettings(pipeline, o.steps, {o.sync, writtenInEdges(analysis)}, threads,
                              progress)),
        tape(search.tape()) {}

  RecordingAnalysis analysis;
  Pipeline pipeline;
  SettingSearch search;
  Tape tape;
};

// Every take of the tape, the first included, judged alone: what the merge weighs.
Take takeOf(const Searched& searched, const PreparedTape::ReadBack& readBack) {
  Take take{searched.pipeline.rate(), {}};
  const RecordingEnd end{searched.pipeline.recordingEnd(), searched.pipeline.halfCell()};
  for (std::size_t i = 0; i < searched.tape.files.size(); ++i) {
    const TapeFile& file = searched.tape.files[i];
    take.files.push_back({file.reading, judged(file, readBack.files[i], end)});
  }
  return take;
}

TakeFacts factsOf(const Recording& recording) {
  return {recording.name(), recording.formatName(), recording.rate(), std::nullopt};
}

// The takes behind the first, each read on its own and let go but for its files (and for a
// plot, short stretches of its wave), so that a run needs the memory of one take, however many
// there are.
std::vector<Take> laterTakes(std::vector<std::optional<Recording>>& recordings, const Options& o,
                             int threads, Progress& progress, std::vector<TakeFacts>& facts,
                             std::vector<KeptWave>& kept) {
  std::vector<Take> takes(1);
  kept.resize(1);
  for (std::size_t k = 1; k < recordings.size(); ++k) {
    loadShowing(*recordings[k], o.quiet);
    facts.push_back(factsOf(*recordings[k]));
    const Searched searched(*recordings[k], o, threads, progress);
    const PreparedTape prepared(searched.pipeline, searched.tape,
                                searched.search.bestFiltered().setting, o.steps.mute, o.sync);
    progress.startPass("writing take " + std::to_string(k + 1), searched.pipeline.pieces());
    takes.push_back(takeOf(searched, prepared.write(nullptr, {}, threads, progress)));
    if (!o.plot.empty()) kept.push_back(keptForPlot(searched.pipeline, takes.back()));
    recordings[k].reset();
  }
  return takes;
}

// The same file named twice would count as two takes, and every bit would seem surer than it is.
void refuseTheSameTakeTwice(const std::vector<std::optional<Recording>>& recordings) {
  for (std::size_t a = 0; a < recordings.size(); ++a)
    for (std::size_t b = 0; b < a; ++b)
      if (sameFile(recordings[a]->identity(), recordings[b]->identity()))
        throw Failure(recordings[a]->name(), "is the same recording as " + recordings[b]->name() +
                                                 ": takes must be plays of their own");
}

std::string differencesOf(const MergedTape& merged, const std::vector<TakeFacts>& takes) {
  std::string text;
  for (const TapesDiffer& d : merged.differ)
    text += printed("; file %zu of %s differs from byte %d on", d.file + 1,
                    takes[d.take].name.c_str(), static_cast<int>(d.byte));
  return "are not of one tape, or one of them lost or gained samples (a sound card that fell "
         "behind): their files differ where every take is sure" +
         text + "; nothing is merged or written";
}

ExitStatus run(const Options& o) {
  std::vector<std::optional<Recording>> recordings;
  for (const std::string& name : o.takes.empty() ? std::vector{o.recording} : o.takes)
    recordings.emplace_back(std::in_place, name);
  refuseTheSameTakeTwice(recordings);
  Recording& recording = *recordings.front();
  Outputs outputs(recording.identity());
  for (std::size_t k = 1; k < recordings.size(); ++k) outputs.protect(recordings[k]->identity());
  const NamedOutputs named(o, outputs);
  if (o.verbose && !o.quiet)
    deliver("tapeprep: the chain, in the order the signal passes it:\n" + chainListing(o.steps),
            STDERR_FILENO, "standard error");
  const int jobs = o.jobs > 0 ? o.jobs : usableCores();
  const int threads = jobs > 1 ? jobs : 0;  // beside this one
  const bool several = recordings.size() > 1;
  if (!several) loadShowing(recording, o.quiet);
  Progress progress(!o.quiet && (several || static_cast<double>(recording.frames()) >
                                                kProgressSeconds * recording.rate()));

  Findings found;
  TakesShown shown;
  std::vector<Take> takes = laterTakes(recordings, o, threads, progress, found.takes, shown.waves);
  if (several) loadShowing(recording, o.quiet);
  found.options = o;
  found.name = recording.name();
  found.format = recording.formatName();
  found.rate = recording.rate();
  found.frames = recording.frames();
  const Searched searched(recording, o, threads, progress);
  found.analysis = searched.analysis;
  const Pipeline& pipeline = searched.pipeline;
  const SettingSearch& search = searched.search;
  found.preparedRate = pipeline.rate();
  found.preparedHalfCell = pipeline.halfCell();
  found.trials = search.trials();
  Tape tape = searched.tape;
  found.unread = tape.unread;
  found.printThrough = tape.printThrough;

  // Of each merged file, how each take alone read it.
  std::vector<std::vector<TakeVerdict>> takeVerdicts;
  if (takes.size() > 1) {
    found.takes.insert(found.takes.begin(), factsOf(recording));
    const PreparedTape alone(pipeline, tape, search.bestFiltered().setting, o.steps.mute, o.sync);
    progress.startPass("writing take 1", pipeline.pieces());
    takes.front() = takeOf(searched, alone.write(nullptr, {}, threads, progress));
    const MergedTape merged = mergeTakes(takes);
    if (!merged.differ.empty()) throw Failure("the takes", differencesOf(merged, found.takes));
    for (std::size_t k = 0; k < takes.size(); ++k) found.takes[k].offset = merged.offsets[k];
    shown.takes = &takes;
    // The merge is written as the demodulator's bits are: a clean wave on the first take's clock.
    tape.files.clear();
    for (const MergedFile& file : merged.files) {
      tape.files.push_back({kRegenerated, file.reading, file.doubts});
      shown.in.push_back(file.in);
      std::vector<TakeVerdict>& own = takeVerdicts.emplace_back();
      for (std::size_t k = 0; k < takes.size(); ++k)
        own.push_back(
            {file.in[k] != MergedFile::kNone,
             file.in[k] != MergedFile::kNone && takes[k].files[file.in[k]].doubts.empty()});
    }
  }

  std::vector<Output*> split;
  for (std::size_t i = 0; o.split && i < tape.files.size(); ++i)
    split.push_back(&outputs.addMadeUp(splitName(o.output, i)));
  // A merged file that the first take does not reach is in no recording of it.
  Tape written{{}, tape.unread, tape.printThrough};
  std::vector<std::optional<std::size_t>> writtenAs;
  for (const TapeFile& file : tape.files) {
    const bool inside = file.reading.leaderStart >= 0 && file.reading.end < pipeline.length();
    writtenAs.push_back(inside ? std::optional(written.files.size()) : std::nullopt);
    if (inside) written.files.push_back(file);
  }
  const PreparedTape prepared(pipeline, written, search.bestFiltered().setting, o.steps.mute,
                              o.sync);
  progress.startPass(takes.size() > 1 ? "writing the merge" : "writing", pipeline.pieces());
  const PreparedTape::ReadBack readBack = prepared.write(named.prepared, split, threads, progress);
  progress.finish();

  const std::optional<RecordingEnd> end =
      takes.size() > 1 ? std::nullopt
                       : std::optional(RecordingEnd{pipeline.recordingEnd(), pipeline.halfCell()});
  for (std::size_t i = 0; i < tape.files.size(); ++i) {
    TapeFile& onTape = tape.files[i];
    // Where nothing was written, the bytes stand as the merge has them.
    onTape.doubts =
        judged(onTape, writtenAs[i] ? readBack.files[*writtenAs[i]] : onTape.reading.bytes, end);
    RecoveredFile& file =
        found.files.emplace_back(onTape, o.text || (!o.binary && isText(onTape.reading.bytes)));
    if (i < takeVerdicts.size()) file.takes = takeVerdicts[i];
    if (o.split) file.split = split[i]->name();
    if (o.extract.empty()) continue;
    const std::string name = extractedName(i, tape.files.size(), file.text);
    file.extracted = std::filesystem::path(o.extract) / name;
    outputs.addToFolder(name).write(file.bytes);
  }
  found.stale = staleFiles(o, outputs);
  advise(found);
  if (o.place > found.places())
    throw Failure("--place=" + std::to_string(o.place),
                  "the report has " + counted(found.places(), "place") + " in doubt");
  if (named.plot != nullptr)
    named.plot->write(plotOf(found, pipeline, prepared, readBack.intervals,
                             search.bestFiltered().intervals, shown));
  if (named.labels != nullptr) named.labels->write(labelTrack(found));

  // A run whose report is lost has failed: the files take their names only behind it.
  outputs.close();
  if (o.json)
    deliver(jsonReport(found), STDOUT_FILENO, "standard output");
  else if (!o.quiet)
    deliver(textReport(found), STDERR_FILENO, "standard error");
  outputs.commit();
  if (!found.stale.empty()) complain(warningOfStale(found.stale));
  if (found.clean()) return kClean;
  complain(recording.name() + ": " + warningOf(found));
  return found.files.empty() ? kFailed : kSuspect;
}

}  // namespace

void complain(const std::string& message) {
  std::fprintf(stderr, "tapeprep: %s\n", platform::displayName(message).c_str());
}

ExitStatus runTapeprep(const Options& options) {
  try {
    return run(options);
  } catch (const Failure& failure) {
    complain(failure.what());
  } catch (const std::bad_alloc&) {
    complain("out of memory");
  }
  return kFailed;
}

}  // namespace prep
