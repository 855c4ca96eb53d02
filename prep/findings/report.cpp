/*
 * Builds the text report and the one-line warning from finished findings, which it only reads.
 * textReport puts the recording first, then the table of files, the places in doubt of each
 * suspect file, print-through and unread signal, and leaves out parts with nothing to tell. The
 * list of advice already given passes from part to part, so their order decides where a piece of
 * advice appears. Positions in the prepared signal are turned into times and offsets by the
 * findings themselves; files and takes are indexed from 0 but printed from 1.
 */
#include "prep/findings/report.h"

#include <algorithm>
#include <cmath>

#include "platform/glyphs.h"
#include "prep/common/text.h"
#include "prep/findings/advice.h"

namespace prep {

namespace {

using platform::displayName;

// A file's places in the report; the JSON lists them all.
constexpr std::size_t kPlacesShown = 10;

// Weights of 1 and -1 give "sum of 1 + inverted 2 of 2", weights of 0 and 1 give "2 of 2". Only
// the sign of a weight is told, not its size.
std::string channelText(const Findings& f) {
  const std::vector<float>& weights = f.analysis.choice.weights;
  if (weights.size() == 1) return "1";
  std::string text;
  int used = 0;
  for (std::size_t c = 0; c < weights.size(); ++c)
    if (weights[c] != 0.0f)
      text += printed("%s%s%zu", used++ > 0 ? " + " : "", weights[c] < 0 ? "inverted " : "", c + 1);
  return printed("%s%s of %zu", used > 1 ? "sum of " : "", text.c_str(), weights.size());
}

// The takes merged, the first of them the recording above.
std::string takeLines(const Findings& f) {
  std::string text = printed("  takes:      %zu, merged bit by bit\n", f.takes.size());
  for (std::size_t k = 0; k < f.takes.size(); ++k) {
    const TakeFacts& take = f.takes[k];
    // The offset is optional, and a take without one is reported as sharing no file with the
    // first. The sign goes into words: -1.5 reads "1.500 s ahead of the first".
    const std::string offset = k == 0 ? "the first"
                               : take.offset
                                   ? printed("%.3f s %s the first", std::fabs(*take.offset),
                                             *take.offset >= 0.0 ? "behind" : "ahead of")
                                   : "no file in common with the first";
    text += printed("    take %zu:   %s: %s at %.0f Hz, %s\n", k + 1,
                    displayName(take.name).c_str(), take.format.c_str(), take.rate, offset.c_str());
  }
  return text;
}

// How each take, read alone, had a file of the merge.
std::string takesOfFile(const RecoveredFile& file) {
  // Each take sets its bit in exactly one of three masks: a clean, a suspect and a missing take,
  // in that order, give 1, 2 and 4. The masks have room for 32 takes.
  std::uint32_t clean = 0, suspect = 0, missing = 0;
  for (std::size_t k = 0; k < file.takes.size(); ++k)
    (!file.takes[k].found ? missing : file.takes[k].clean ? clean : suspect) |= 1u << k;
  std::string text;
  for (const auto& [mask, words] :
       {std::pair{clean, "clean alone"}, {suspect, "suspect alone"}, {missing, "not found"}})
    if (mask != 0) text += (text.empty() ? "" : "; ") + takesText(mask) + " " + words;
  return text;
}

std::string recordingLines(const Findings& f) {
  const RecordingAnalysis& a = f.analysis;
  const DecoderFit fit = fitDecoder(a.halfCell);
  std::string text =
      printed("tapeprep: %s: %s, %s at %.0f Hz, %.1f s\n", displayName(f.name).c_str(),
              f.format.c_str(), counted(static_cast<long>(f.channels()), "channel").c_str(), f.rate,
              static_cast<double>(f.frames) / f.rate);
  text += "  channel:    " + channelText(f) + "\n";
  // This half cell counts samples of the recording, so the recording's rate turns it into time: 11
  // samples at 44100 Hz are 0.2494 ms. The prepared output has a rate and half cell of its own,
  // printed further down.
  text += printed("  half cell:  %.3f samples (%.4f ms); at this rate N=%d MIN=%d GL=%d fit\n",
                  a.halfCell, 1000.0 * a.halfCell / f.rate, fit.N, fit.MIN, fit.GL);
  text += printed("  wave:       %s (third harmonic %.0f %% of the leader's tone)\n",
                  writtenInEdges(a) ? "edges" : "smooth", 100.0 * a.thirdHarmonic);
  text +=
      printed("  level:      %.1f dBFS; DC %+.4f, wander %.2f %%; SNR %.1f dB; clipped %.3f %%\n",
              f.levelDbfs(), a.mean, 100.0 * a.wander, a.snrDb, 100.0 * a.clipped);
  if (f.takes.size() > 1) text += takeLines(f);
  if (const std::string& output = f.options.output; !output.empty())
    text += printed("  prepared:   %s, 8-bit mono at %.0f Hz, half cell %.2f samples\n",
                    output == "-" ? "standard output" : displayName(output).c_str(), f.preparedRate,
                    f.preparedHalfCell);
  if (!f.options.plot.empty()) text += "  plot:       " + displayName(f.options.plot) + "\n";
  if (!f.options.labels.empty()) text += "  labels:     " + displayName(f.options.labels) + "\n";
  return text;
}

// A band top or undo frequency that is not above zero is left out, so a plain case may read
// "filtered to 5000 Hz, inverted".
std::string wayText(const Findings& f, const TapeFile& file) {
  std::string text = file.setting.regenerated() ? "regenerated" : "filtered";
  if (const double top = f.bandTopHz(file.setting); top > 0.0) text += printed(" to %.0f Hz", top);
  if (file.setting.undoHz > 0.0) text += printed(", %.0f Hz undone", file.setting.undoHz);
  return file.reading.inverted ? text + ", inverted" : text;
}

std::string fileLines(const Findings& f) {
  std::string text = "\n  file        time     offset    bytes  verdict  mode    read as\n";
  for (std::size_t i = 0; i < f.files.size(); ++i) {
    const RecoveredFile& file = f.files[i];
    // A file is placed by the start of its leader, not by its first byte.
    const std::int32_t start = file.onTape->reading.leaderStart;
    text +=
        printed("  %4zu  %10s %10ld %8zu  %-7s  %-6s  %s\n", i + 1,
                clockTime(f.seconds(start)).c_str(), f.offset(start), file.decoded,
                file.clean() ? "clean" : "suspect", modeOf(file), wayText(f, *file.onTape).c_str());
  }
  text += "\n";
  for (std::size_t i = 0; i < f.files.size(); ++i)
    if (!f.files[i].takes.empty())
      text += printed("  file %zu in the takes: %s\n", i + 1, takesOfFile(f.files[i]).c_str());
  for (std::size_t i = 0; i < f.files.size(); ++i) {
    const RecoveredFile& file = f.files[i];
    const std::string command = displayName(file.command);
    // An empty command means this run has already written the file. A file with a split recording
    // gets a line with its own command. The first one with a command but no split name ends the
    // list: its command is printed as the one for all the files, so those behind it get no line.
    if (command.empty()) {
      text += printed("  file %zu is %s\n", i + 1, displayName(file.extracted).c_str());
    } else if (!file.split.empty()) {
      text += printed("  to get file %zu:  %s\n", i + 1, command.c_str());
    } else {
      return text + printed("  to get %s as files/%s%s:\n    %s\n",
                            f.files.size() > 1 ? "the files" : "the file",
                            extractedName(0, f.files.size(), f.files.front().text).c_str(),
                            f.files.size() > 1 ? " and so on" : "", command.c_str());
    }
  }
  return text;
}

// A faint copy of a file is no file, and is not written: the operator hears it all the same.
std::string printThroughLines(const Findings& f) {
  std::string text = "\n";
  for (const PrintThrough& p : f.printThrough) {
    // The lead counts samples of the prepared signal, hence that rate: -22050 at 44100 Hz reads
    // "0.5 s after".
    const double lead = static_cast<double>(p.lead) / f.preparedRate;
    text += printed("  print-through of file %zu at %.0f dB, %.1f s %s it (%s to %s, offset %ld)\n",
                    p.copies + 1, p.levelDb, std::fabs(lead), lead >= 0.0 ? "before" : "after",
                    clockTime(f.seconds(p.where.from)).c_str(),
                    clockTime(f.seconds(p.where.to)).c_str(), f.offset(p.where.from));
  }
  return text;
}

// What was said once is not said again: advice on the recording holds for every file.
std::string adviceLines(const std::vector<std::string>& advice, std::vector<std::string>& said) {
  std::string text;
  for (const std::string& line : advice) {
    // Lines are compared whole, so advice that differs in a single number is printed again. The
    // caller must pass the same list throughout one report.
    if (std::find(said.begin(), said.end(), line) != said.end()) continue;
    said.push_back(line);
    text += "    try: " + line + "\n";
  }
  return text;
}

std::string suspectLines(const Findings& f, std::size_t index, std::vector<std::string>& said) {
  const RecoveredFile& file = f.files[index];
  std::string text = printed("\n  file %zu is suspect in %s (its bytes count from 0):\n", index + 1,
                             counted(std::ssize(file.places), "place").c_str());
  text += "    place        time     offset            bytes  why\n";
  // The first row carries the number firstPlace gives for this file, and the others count up from
  // it. Of 13 places, 10 get a row and the last line says "and 3 more".
  const long first = f.firstPlace(index);
  for (std::size_t k = 0; k < file.places.size() && k < kPlacesShown; ++k) {
    const Place& p = file.places[k];
    std::string why;
    for (const Doubt doubt : p.doubts) {
      why.append(why.empty() ? "" : "; ").append(textOf(doubt).words);
      // Of several takes: those weak here, or those that read it otherwise.
      std::uint32_t takes = 0;
      // Several suspects of a place can share one reason, so their takes are joined: masks 1 and 4
      // become 5, the first and third take. If none of them names a take, the reason stands alone.
      for (const std::size_t s : p.suspects)
        if (file.suspects[s].doubt == doubt) takes |= file.suspects[s].takes;
      if (takes != 0)
        why += (doubt == Doubt::Weak            ? " in "
                : doubt == Doubt::TakesDisagree ? ", against "
                                                : ", ") +
               takesText(takes);
    }
    text += printed("    %5ld  %10s %10ld %16s  %s\n", first + static_cast<long>(k),
                    clockTime(f.seconds(p.position)).c_str(), f.offset(p.position),
                    bytesText(p).c_str(), why.c_str());
  }
  if (file.places.size() > kPlacesShown)
    text += printed("    and %zu more (--json lists them)\n", file.places.size() - kPlacesShown);
  return text + adviceLines(file.advice, said);
}

std::string unreadLines(const Findings& f, std::vector<std::string>& said) {
  std::string text = "\n";
  for (const Stretch& s : f.unread)
    text += printed("  tape signal in no file from %s to %s (offset %ld)\n",
                    clockTime(f.seconds(s.from)).c_str(), clockTime(f.seconds(s.to)).c_str(),
                    f.offset(s.from));
  // When files were found, textReport calls this only if there is unread signal, so this line
  // appears only where there is neither.
  if (f.unread.empty()) text += "  a leader, but no file behind it\n";
  return text + adviceLines(f.unreadAdvice, said);
}

}  // namespace

std::string textReport(const Findings& f) {
  std::string text = recordingLines(f);
  if (!f.files.empty()) text += fileLines(f);
  std::vector<std::string> said;
  for (std::size_t i = 0; i < f.files.size(); ++i)
    if (!f.files[i].clean()) text += suspectLines(f, i, said);
  if (!f.printThrough.empty()) text += printThroughLines(f);
  if (!f.unread.empty() || f.files.empty()) text += unreadLines(f, said);
  return text;
}

// Finding no file outranks the other warnings and returns at once. Otherwise up to two parts are
// joined by "; ". The result is empty when every file is clean and no signal is left unread;
// print-through alone gives no warning.
std::string warningOf(const Findings& f) {
  if (f.files.empty())
    return printed(
        "no file found: the decoder met no sync byte behind a leader of %ld equal bits%s",
        kLeaderBits,
        f.options.output.empty() ? "" : " (the prepared recording is written all the same)");
  std::string text;
  // The noun goes by the number of files, the verb by the number of suspects: "1 of 3 files is
  // suspect".
  if (const long suspect = f.suspectFiles(); suspect > 0)
    text = printed("%ld of %s %s suspect", suspect, counted(std::ssize(f.files), "file").c_str(),
                   suspect == 1 ? "is" : "are");
  if (!f.unread.empty())
    text += std::string(text.empty() ? "" : "; ") + "there is tape signal that is in no file";
  return text;
}

}  // namespace prep
