#include "prep/findings/advice.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "prep/common/text.h"

namespace prep {

namespace {

// A recording is too quiet below this level, and overdriven with this share of it clipped.
constexpr double kQuietDbfs = -20.0, kClippedShare = 0.001;

std::string shellWord(const std::string& word) {
  const auto plain = [](unsigned char c) {
    return c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ||
           std::string_view("%+,-./:=@_").find(static_cast<char>(c)) != std::string_view::npos;
  };
  if (std::all_of(word.begin(), word.end(), plain)) return word;
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Two channels of one tape carry it alike when they hold as much leader, as clean, and agree as
// closely as their noise lets them; then one alone reads no better than their sum.
constexpr double kLeaderShare = 0.1, kSnrApartDb = 3.0, kAgreementMargin = 0.05;

bool carriedAlike(const ChannelFacts& a, const ChannelFacts& b) {
  const auto noiseShare = [](double snrDb) { return std::pow(10.0, -snrDb / 10.0); };
  const double agreement =
      1.0 / std::sqrt((1.0 + noiseShare(a.snrDb)) * (1.0 + noiseShare(b.snrDb)));
  return std::abs(a.leaderIntervals - b.leaderIntervals) <=
             kLeaderShare * std::max(a.leaderIntervals, b.leaderIntervals) &&
         std::fabs(a.snrDb - b.snrDb) <= kSnrApartDb &&
         std::fabs(a.correlation * b.correlation) >= agreement - kAgreementMargin;
}

// `channels`: whether another choice of channels could read the tape better there.
void adviseOnTheRecording(const Findings& f, std::vector<std::string>& advice, bool channels) {
  const RecordingAnalysis& a = f.analysis;
  std::string leftOut;
  for (const std::string& option : stepsLeftOut(f.options.steps))
    leftOut.append(" ").append(option);
  if (!leftOut.empty()) advice.push_back("run again without" + leftOut);
  if (a.clipped > kClippedShare)
    advice.push_back(
        printed("record at a lower level: %.1f %% of the samples are clipped", 100.0 * a.clipped));
  if (f.levelDbfs() < kQuietDbfs)
    advice.push_back(printed("record at a higher level: the tape peaks at %.0f dBFS, -6 is right",
                             f.levelDbfs()));
  if (!channels) return;
  // A dropout often spares one track of the two, which then carry the tape differently.
  const auto used = std::count_if(a.choice.weights.begin(), a.choice.weights.end(),
                                  [](float weight) { return weight != 0.0f; });
  const auto reference = static_cast<std::size_t>(a.choice.reference);
  std::string others;
  bool differently = false;
  for (std::size_t c = 0; c < a.facts.size(); ++c) {
    if (a.facts[c].leaderIntervals == 0 || (used == 1 && a.choice.weights[c] != 0.0f)) continue;
    others += printed("%s--channel=%zu", others.empty() ? "" : " or ", c + 1);
    differently |= c != reference && !carriedAlike(a.facts[c], a.facts[reference]);
  }
  if (differently)
    advice.push_back((used > 1 ? "take one channel alone: " : "take another channel: ") + others);
}

// tapeprep with the options of this run, on these recordings.
std::string extractCommand(const Options& o, const std::vector<std::string>& recordings) {
  std::string command = "tapeprep --extract=files";
  if (o.text) command += " --text";
  if (o.binary) command += " --binary";
  if (o.channel >= 0) command += printed(" --channel=%d", o.channel + 1);
  if (o.sync != Options{}.sync) command += printed(" --sync=%d", o.sync);
  for (const std::string& option : stepsLeftOut(o.steps)) command.append(" ").append(option);
  if (std::any_of(recordings.begin(), recordings.end(),
                  [](const std::string& r) { return r.size() > 1 && r[0] == '-'; }))
    command += " --";
  for (const std::string& recording : recordings) command.append(" ").append(shellWord(recording));
  return command;
}

// The shell command that gives exactly the file `index`; none when this run has written it.
std::string commandFor(const Findings& f, std::size_t index) {
  const Options& o = f.options;
  const RecoveredFile& file = f.files[index];
  if (!file.extracted.empty()) return {};
  const bool usualSync = o.sync == Options{}.sync;
  if (!file.split.empty()) {
    std::string command = "tarn IN=" + shellWord(file.split) +
                          " OUT=" + extractedName(index, f.files.size(), file.text);
    if (!file.text) command += " BINARY=1";
    if (!usualSync) command += printed(" SYNXRO=%d", o.sync);
    if (const DecoderFit fit = fitDecoder(f.preparedHalfCell); !o.steps.resample)
      command += printed(" N=%d MIN=%d GL=%d", fit.N, fit.MIN, fit.GL);
    return command;
  }
  return extractCommand(o, {o.recording});
}

// Another play of the tape has dropouts and hiss of its own: merged with the takes there are,
// it reads what they lack.
std::string againAndMerged(const Options& o) {
  return "clean the heads, record the tape again and merge the takes: " +
         extractCommand(o, o.takes.empty() ? std::vector{o.recording} : o.takes) + " AGAIN.wav";
}

// The likeliest help first. Nothing for a clean file.
std::vector<std::string> adviceFor(const Findings& f, const RecoveredFile& file) {
  std::vector<std::string> advice;
  if (file.clean()) return advice;
  if (file.has(Doubt::RecordingEnds))
    advice.push_back("record the tape further: the recording stops inside the file");
  if (file.has(Doubt::Miscounted))
    advice.push_back("record with a larger buffer: the sound card may have lost samples");
  // Where the recording stops, no channel holds more of the file.
  const bool cutShort =
      std::all_of(file.suspects.begin(), file.suspects.end(),
                  [](const Suspect& s) { return s.doubt == Doubt::RecordingEnds; });
  adviseOnTheRecording(f, advice, !cutShort);
  advice.push_back(againAndMerged(f.options));
  return advice;
}

// For tape signal that is in no file, and for a tape without a file.
std::vector<std::string> adviceForUnread(const Findings& f) {
  std::vector<std::string> advice{"record from before the leader of the first file",
                                  "give --sync=BYTE if the tape has another sync byte"};
  adviseOnTheRecording(f, advice, true);
  advice.push_back("clean the heads and record the tape again");
  return advice;
}

}  // namespace

void advise(Findings& f) {
  for (std::size_t i = 0; i < f.files.size(); ++i) {
    f.files[i].command = commandFor(f, i);
    f.files[i].advice = adviceFor(f, f.files[i]);
  }
  if (!f.unread.empty() || f.files.empty()) f.unreadAdvice = adviceForUnread(f);
}

DoubtText textOf(Doubt doubt) {
  switch (doubt) {
    case Doubt::Weak:
      return {"weak", "weak signal (a dropout or a click)", "weak signal"};
    case Doubt::ClockLost:
      return {"clock_lost", "bit clock lost: may be shifted", "bit clock lost"};
    case Doubt::Miscounted:
      return {"miscounted", "ends inside a byte: may be shifted", "ends inside a byte"};
    case Doubt::WeakSync:
      return {"weak_sync", "sync byte unsure: may be shifted", "sync byte unsure"};
    case Doubt::Alert:
      return {"alert", "decoder's alert: may be shifted", "decoder's alert"};
    case Doubt::Marginal:
      return {"marginal", "interval told by a hair", "told by a hair"};
    case Doubt::Disagreement:
      return {"disagreement", "two readings differ", "two readings differ"};
    case Doubt::OpenEnd:
      return {"open_end", "no clean end: bytes may be missing", "no clean end"};
    case Doubt::RecordingEnds:
      return {"open_end", "the recording ends inside the tape signal", "recording ends"};
    case Doubt::TakesDisagree:
      return {"takes_disagree", "takes read it otherwise, each sure", "takes disagree"};
    case Doubt::OpenStart:
      break;
  }
  return {"open_start", "may be the rest of another file", "may be another file's rest"};
}

std::vector<int> takeNumbers(std::uint32_t takes) {
  std::vector<int> numbers;
  for (int k = 0; k < 32; ++k)
    if ((takes >> k & 1u) != 0) numbers.push_back(k + 1);
  return numbers;
}

std::string takesText(std::uint32_t takes) {
  const std::vector<int> numbers = takeNumbers(takes);
  std::string text = numbers.size() == 1 ? "take" : "takes";
  for (std::size_t i = 0; i < numbers.size(); ++i)
    text += printed("%s%d", i == 0 ? " " : i + 1 == numbers.size() ? " and " : ", ", numbers[i]);
  return text;
}

std::string bytesText(const Place& p) {
  if (p.header) return "header";
  if (p.onward) return printed("from %ld", p.byte);
  return p.bytes > 1 ? printed("%ld-%ld", p.byte, p.byte + p.bytes - 1) : printed("%ld", p.byte);
}

}  // namespace prep
