/*
 * Carries one run from its options to an exit status. run() claims the outputs named in the
 * options, loads and analyses the samples, then lets a search and batches of trial decodes feed
 * each other until no setting is left to propose. The best setting makes the prepared recording,
 * and what is read back from it is used to judge each file on the tape. The results gather in one
 * Findings, which the report and exit status are drawn from. The order at the end matters: outputs
 * closed, report delivered, names committed. Failures travel as exceptions to runTapeprep().
 */
#include "prep/tapeprep.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <utility>

#include "platform/glyphs.h"
#include "prep/advice.h"
#include "prep/failure.h"
#include "prep/in_order.h"
#include "prep/judge.h"
#include "prep/labels.h"
#include "prep/outputs.h"
#include "prep/plot.h"
#include "prep/prepared_tape.h"
#include "prep/report.h"
#include "prep/text.h"
#include "prep/trial_pass.h"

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
  // Null where the option was not given. run() registers more outputs while it holds these, so
  // Outputs must keep earlier ones in place.
  Output *prepared = nullptr, *plot = nullptr, *labels = nullptr;
};

SettingSearch searchSettings(const Pipeline& pipeline, const Steps& steps, TapeKind kind,
                             int threads, Progress& progress) {
  SettingSearch search(steps, pipeline.halfCell(), pipeline.dataStarts());
  // Each proposal may depend on the results of the batch before, so a batch is taken in whole
  // before the next is asked for; an empty proposal ends the search.
  for (std::vector<Setting> settings; !(settings = search.propose()).empty();) {
    progress.startPass("trying " + counted(std::ssize(settings), "setting"), pipeline.pieces());
    search.take(trySettings(pipeline, settings, kind, threads, progress));
  }
  return search;
}

// The files in the folder from before that may be taken for this tape's.
std::vector<std::string> staleFiles(const Options& o, const Outputs& outputs) {
  // Only the name is tested, so a file of the user's own with such a name is listed too; it is
  // reported, not removed.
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

ExitStatus run(const Options& o) {
  Recording recording(o.recording);
  Outputs outputs(recording.identity());
  const NamedOutputs named(o, outputs);
  if (o.verbose && !o.quiet)
    deliver("tapeprep: the chain, in the order the signal passes it:\n" + chainListing(o.steps),
            STDERR_FILENO, "standard error");
  {
    // In a block of its own, so that this progress is gone before the next one is made, which
    // depends on the recording's length.
    Progress reading(!o.quiet);
    recording.load(reading);
  }
  const int jobs = o.jobs > 0 ? o.jobs : usableCores();
  // One job gives 0 helpers and the work stays on this thread; four jobs give 4, not 3.
  const int threads = jobs > 1 ? jobs : 0;  // beside this one
  Progress progress(!o.quiet &&
                    static_cast<double>(recording.frames()) > kProgressSeconds * recording.rate());

  Findings found;
  found.options = o;
  found.name = recording.name();
  found.format = recording.formatName();
  found.rate = recording.rate();
  found.frames = recording.frames();
  found.analysis = analyseRecording(recording, o.channel, threads, progress);

  const Pipeline pipeline(recording, found.analysis, o.steps);
  found.preparedRate = pipeline.rate();
  found.preparedHalfCell = pipeline.halfCell();
  const SettingSearch search = searchSettings(
      pipeline, o.steps, {o.sync, writtenInEdges(found.analysis)}, threads, progress);
  found.trials = search.trials();
  Tape tape = search.tape();
  found.unread = tape.unread;
  found.printThrough = tape.printThrough;

  // Stays empty without --split; otherwise entry i belongs to tape.files[i], which the loop below
  // relies on.
  std::vector<Output*> split;
  for (std::size_t i = 0; o.split && i < tape.files.size(); ++i)
    split.push_back(&outputs.addMadeUp(splitName(o.output, i)));
  const PreparedTape prepared(pipeline, tape, search.bestFiltered().setting, o.steps.mute, o.sync);
  progress.startPass("writing", pipeline.pieces());
  const PreparedTape::ReadBack readBack = prepared.write(named.prepared, split, threads, progress);
  progress.finish();

  const RecordingEnd end{pipeline.recordingEnd(), pipeline.halfCell()};
  for (std::size_t i = 0; i < tape.files.size(); ++i) {
    TapeFile& onTape = tape.files[i];
    // Judged first, because the RecoveredFile below is built from onTape, doubts included.
    onTape.doubts = judged(onTape, readBack.files[i], end);
    RecoveredFile& file =
        found.files.emplace_back(onTape, o.text || (!o.binary && isText(onTape.reading.bytes)));
    if (o.split) file.split = split[i]->name();
    if (o.extract.empty()) continue;
    const std::string name = extractedName(i, tape.files.size(), file.text);
    file.extracted = std::filesystem::path(o.extract) / name;
    outputs.addToFolder(name).write(file.bytes);
  }
  advise(found);
  found.stale = staleFiles(o, outputs);
  // The number of places is known only once every file is judged. With 3 places, --place=3 passes
  // and --place=4 fails, still before any output is committed.
  if (o.place > found.places())
    throw Failure("--place=" + std::to_string(o.place),
                  "the report has " + counted(found.places(), "place") + " in doubt");
  if (named.plot != nullptr)
    named.plot->write(
        plotOf(found, pipeline, prepared, readBack.intervals, search.bestFiltered().intervals));
  if (named.labels != nullptr) named.labels->write(labelTrack(found));

  // A run whose report is lost has failed: the files take their names only behind it.
  outputs.close();
  // JSON is delivered even under --quiet, which silences only the text report.
  if (o.json)
    deliver(jsonReport(found), STDOUT_FILENO, "standard output");
  else if (!o.quiet)
    deliver(textReport(found), STDERR_FILENO, "standard error");
  outputs.commit();
  if (!found.stale.empty()) complain(warningOfStale(found.stale));
  // The outputs are committed by now, so a doubtful result keeps its files and shows only in the
  // warning and the status.
  if (found.clean()) return kClean;
  complain(recording.name() + ": " + warningOf(found));
  return found.files.empty() ? kFailed : kSuspect;
}

}  // namespace

// Does not look at --quiet: warnings and failures are printed regardless.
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
