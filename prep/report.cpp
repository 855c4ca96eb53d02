/*
 * Compares trials by what was read in them and prints the finished result twice over, as aligned
 * text for a person and as one JSON object for a script. Both writers take the same filled-in
 * result, change nothing in it and send their output straight to the given stream. They share the
 * decoder settings worked out from the recording's half cell, so the two outputs agree on them.
 * Small helpers turn levels, channels, bands and corners into words for the text, while the JSON
 * keeps plain numbers.
 */
#include "prep/report.h"

#include <cmath>
#include <string_view>

namespace prep {

// The caller names the field by a pointer to member, so one loop serves alerts, doubtful bits and
// bytes alike. A trial without files sums to 0.
long Trial::total(long TapeFile::*count) const {
  long n = 0;
  for (const TapeFile& f : files) n += f.*count;
  return n;
}

// Each line decides only when the ones before it tie: two files with 5 alerts beat one file with
// none. Two trials equal in all four counts are better neither way round, so the order is strict.
bool Trial::betterThan(const Trial& other) const {
  if (files.size() != other.files.size()) return files.size() > other.files.size();
  if (alerts() != other.alerts()) return alerts() < other.alerts();
  if (doubtful() != other.doubtful()) return doubtful() < other.doubtful();
  return bytes() > other.bytes();
}

// Takes the half cell in samples of whichever recording the decoder is to read, and rounds to the
// nearest whole sample. For 12 samples, 17.4, 6 and 5.04 give N=17, MIN=6 and GL=5.
DecoderFit fitDecoder(double h) {
  // Between one and two half cells for N, a half for MIN, a little less for the window.
  return {static_cast<int>(std::lround(1.45 * h)), static_cast<int>(std::lround(0.5 * h)),
          static_cast<int>(std::lround(0.42 * h))};
}

namespace {

// Full scale is 1.0, so 0.5 gives about -6.0. Silence has no logarithm, and -999 stands in for
// minus infinity.
double dbfs(double level) { return level > 0.0 ? 20.0 * std::log10(level) : -999.0; }

// Tells which channels went into the mix, counted from 1. Weights 1 and -1 of a stereo recording
// give "sum of 1 + inverted 2 of 2"; weights 0 and 1 give "2 of 2".
std::string channelText(const PrepResult& r) {
  const ChannelChoice& choice = r.analysis.choice;
  if (r.channels == 1) return "1";
  std::string text;
  int used = 0;
  for (std::size_t c = 0; c < choice.weights.size(); ++c) {
    // An exact zero means the channel was left out. The size of any other weight is not shown,
    // only its sign.
    if (choice.weights[c] == 0.0f) continue;
    if (used++ > 0) text += " + ";
    if (choice.weights[c] < 0.0f) text += "inverted ";
    text += std::to_string(c + 1);
  }
  return (used > 1 ? "sum of " : "") + text + " of " + std::to_string(r.channels);
}

// JSON strings: the names are the user's bytes; quotes, backslashes and controls escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // below; unsigned, they go through as they are and UTF-8 names stay whole.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// The band's top as a person knows it: in Hz of the recording.
std::string bandText(double top, double halfCell, double rate) {
  // The lowest tone has a period of four half cells. With 12 samples per half cell at 48000 Hz it
  // is 1000 Hz, so a top of 3 reads "3000 Hz (3 times the lowest tone)". The half cell and the
  // rate must belong to the same recording.
  if (top <= 0.0) return "no limit";
  char text[48];
  std::snprintf(text, sizeof text, "%.0f Hz (%g times the lowest tone)",
                top * rate / (4.0 * halfCell), top);
  return text;
}

std::string undoText(double hz) {
  if (hz <= 0.0) return "no";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f Hz", hz);
  return text;
}

}  // namespace

void writeReport(std::FILE* to, const PrepResult& r) {
  const RecordingAnalysis& a = r.analysis;
  const double seconds = r.rate > 0 ? static_cast<double>(r.frames) / r.rate : 0.0;
  std::fprintf(to, "tapeprep: %s: %s, %d channel%s at %.0f Hz, %.1f s\n", r.recording.c_str(),
               r.format.c_str(), r.channels, r.channels == 1 ? "" : "s", r.rate, seconds);
  std::fprintf(to, "  channel:    %s\n", channelText(r).c_str());
  std::fprintf(to, "  half cell:  %.3f samples (%.4f ms), from %zu leader%s\n", a.halfCell,
               1000.0 * a.halfCell / r.rate, a.leaders.size(), a.leaders.size() == 1 ? "" : "s");
  std::fprintf(to, "  polarity:   %s\n", r.chosen.inverted ? "inverted" : "as recorded");
  std::fprintf(to, "  wave:       %s (third harmonic %.0f %% of the leader's tone)\n",
               writtenInEdges(a) ? "edges" : "smooth", 100.0 * a.thirdHarmonic);
  std::fprintf(to, "  level:      %.1f dBFS; DC %+.4f, wander %.4f; SNR %.1f dB; clipped %.3f %%\n",
               dbfs(a.level), a.mean, a.wander, a.snrDb, 100.0 * a.clipped);
  // The half cell here is the recording's own, not the prepared one, so these settings suit the
  // file before any resampling.
  const DecoderFit fit = fitDecoder(a.halfCell);
  std::fprintf(to, "  as recorded (8-bit mono), tarn would read it with N=%d MIN=%d GL=%d\n", fit.N,
               fit.MIN, fit.GL);
  std::string steps;
  for (const std::string& s : r.steps) steps += (steps.empty() ? "" : ", ") + s;
  std::fprintf(to, "  prepared:   %s, 8-bit mono at %.0f Hz, half cell %.2f samples\n",
               r.output.c_str(), r.preparedRate, r.preparedHalfCell);
  std::fprintf(to, "  steps:      %s\n", steps.c_str());
  std::fprintf(to, "  filters:    band to %s; deck's high-pass undone: %s\n",
               bandText(r.chosen.bandTop, a.halfCell, r.rate).c_str(),
               undoText(r.chosen.undoHz).c_str());
  // An empty list gets a sentence of its own instead of a table with headings and no rows.
  if (r.chosen.files.empty()) {
    std::fprintf(to, "  no file found: no sync byte behind a leader of %ld equal bits\n",
                 kLeaderBits);
  } else {
    std::fprintf(to, "  files on the tape (offsets in %s):\n", r.output.c_str());
    std::fprintf(to, "     #      leader        sync  tarn IN=... BEG=     bytes  alerts\n");
    for (std::size_t i = 0; i < r.chosen.files.size(); ++i) {
      const TapeFile& f = r.chosen.files[i];
      // BEG repeats the leader's start, since decoding begins there. The casts make the offsets
      // match %ld.
      std::fprintf(to, "  %4zu  %10ld  %10ld  BEG=%-14ld %8ld  %6ld\n", i + 1,
                   static_cast<long>(f.leaderStart), static_cast<long>(f.syncEnd),
                   static_cast<long>(f.leaderStart), f.bytes, f.alerts);
    }
  }
  for (const std::string& name : r.splits) std::fprintf(to, "  written:    %s\n", name.c_str());
  if (!r.plot.empty()) std::fprintf(to, "  plot:       %s\n", r.plot.c_str());
}

// Commas and brackets are written by hand, so a new key must bring its own comma. Text goes
// through quoted(), without which a quote in a file name would break the object.
void writeJson(std::FILE* to, const PrepResult& r) {
  const RecordingAnalysis& a = r.analysis;
  const DecoderFit fit = fitDecoder(a.halfCell);
  std::fprintf(to, "{\n  \"recording\": %s,\n  \"format\": %s,\n", quoted(r.recording).c_str(),
               quoted(r.format).c_str());
  std::fprintf(to, "  \"channels\": %d,\n  \"rate\": %.0f,\n  \"frames\": %ld,\n", r.channels,
               r.rate, r.frames);
  std::fprintf(to, "  \"weights\": [");
  for (std::size_t c = 0; c < a.choice.weights.size(); ++c)
    std::fprintf(to, "%s%g", c ? ", " : "", a.choice.weights[c]);
  std::fprintf(to, "],\n  \"half_cell\": %.6f,\n  \"leaders\": %zu,\n", a.halfCell,
               a.leaders.size());
  std::fprintf(to, "  \"inverted\": %s,\n", r.chosen.inverted ? "true" : "false");
  // Level and clipping stay plain fractions here, where the text report turns them into dBFS and
  // per cent.
  std::fprintf(to, "  \"level\": %.6f,\n  \"dc\": %.6f,\n  \"wander\": %.6f,\n", a.level, a.mean,
               a.wander);
  std::fprintf(to, "  \"snr_db\": %.2f,\n  \"clipped\": %.6f,\n", a.snrDb, a.clipped);
  std::fprintf(to, "  \"third_harmonic\": %.4f,\n  \"edges\": %s,\n", a.thirdHarmonic,
               writtenInEdges(a) ? "true" : "false");
  std::fprintf(to, "  \"as_recorded\": {\"N\": %d, \"MIN\": %d, \"GL\": %d},\n", fit.N, fit.MIN,
               fit.GL);
  std::fprintf(to,
               "  \"output\": %s,\n  \"prepared_rate\": %.0f,\n  \"prepared_half_cell\": %.4f,\n",
               quoted(r.output).c_str(), r.preparedRate, r.preparedHalfCell);
  std::fprintf(to, "  \"steps\": [");
  for (std::size_t i = 0; i < r.steps.size(); ++i)
    std::fprintf(to, "%s%s", i ? ", " : "", quoted(r.steps[i]).c_str());
  std::fprintf(to, "],\n  \"band_top\": %g,\n  \"undo_hz\": %.1f,\n  \"files\": [",
               r.chosen.bandTop, r.chosen.undoHz);
  for (std::size_t i = 0; i < r.chosen.files.size(); ++i) {
    const TapeFile& f = r.chosen.files[i];
    // Split names are paired with files by index, so they must be in the same order. A file beyond
    // the end of that list simply has no "split" key.
    std::fprintf(to,
                 "%s\n    {\"leader\": %ld, \"sync\": %ld, \"beg\": %ld, \"leader_bits\": %ld, "
                 "\"bytes\": %ld, \"alerts\": %ld, \"doubtful\": %ld%s%s}",
                 i ? "," : "", static_cast<long>(f.leaderStart), static_cast<long>(f.syncEnd),
                 static_cast<long>(f.leaderStart), f.leaderBits, f.bytes, f.alerts, f.doubtful,
                 i < r.splits.size() ? ", \"split\": " : "",
                 i < r.splits.size() ? quoted(r.splits[i]).c_str() : "");
  }
  // The line break comes only after entries, so an empty list closes as [] on one line.
  std::fprintf(to, "%s],\n  \"trials\": [", r.chosen.files.empty() ? "" : "\n  ");
  for (std::size_t i = 0; i < r.trials.size(); ++i) {
    const Trial& t = r.trials[i];
    std::fprintf(to,
                 "%s\n    {\"band_top\": %g, \"undo_hz\": %.1f, \"inverted\": %s, \"files\": %zu, "
                 "\"alerts\": %ld, \"doubtful\": %ld, \"bytes\": %ld}",
                 i ? "," : "", t.bandTop, t.undoHz, t.inverted ? "true" : "false", t.files.size(),
                 t.alerts(), t.doubtful(), t.bytes());
  }
  std::fprintf(to, "%s]\n}\n", r.trials.empty() ? "" : "\n  ");
}

}  // namespace prep
