/*
 * Turns the findings of a run into a JSON text. Values are built from the inside out: Json holds
 * the finished text of one value, object() and list() join such texts, and enclosed() chooses the
 * layout and indents what is nested. jsonReport() gathers the whole run and calls on the helpers
 * for takes, files and trials. Positions in the prepared signal appear as seconds and as offsets
 * in the prepared file, both worked out by Findings.
 */
#include <cmath>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/glyphs.h"
#include "prep/common/text.h"
#include "prep/findings/advice.h"
#include "prep/findings/report.h"

namespace prep {

namespace {

// Counts up when a field changes its meaning or goes; new fields may come without it.
constexpr int kFormatVersion = 2;

// A value, as the text it is in the report.
struct Json {
  Json(bool value) : text(value ? "true" : "false") {}
  Json(std::integral auto value) : text(std::to_string(value)) {}
  Json(std::nullptr_t) : text("null") {}
  // Without this constructor a string literal would convert to bool, which the language prefers to
  // std::string, and be written as true.
  Json(const char* value) : Json(std::string(value)) {}
  // A name is the user's bytes: what is no UTF-8 becomes U+FFFD, and controls are escaped.
  Json(const std::string& value) : text("\"") {
    // nextCodePoint moves `at` on. A newline is written as an escape, so a raw line break in a
    // finished text comes only from enclosed(), which relies on that.
    for (std::size_t at = 0; at < value.size();) {
      const char32_t c = platform::nextCodePoint(value, at);
      if (c == '"' || c == '\\') text += '\\';
      if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        text += printed("\\u%04x", static_cast<unsigned>(c));
      else
        platform::appendUtf8(text, c);
    }
    text += '"';
  }
  // JSON has no NaN or infinity, so those become null. A double must come with its decimals: alone
  // it would turn into a bool.
  Json(double value, int decimals)
      : text(std::isfinite(value) ? printed("%.*f", decimals, value) : "null") {}

  std::string text;
};

Json orNull(const std::string& value) { return value.empty() ? Json(nullptr) : Json(value); }

// The items on one line if they are few and short, otherwise each on its own.
Json enclosed(char open, const std::vector<std::string>& items, char close) {
  // Both layouts are built and one is chosen. An item with a line break in it is a nested value
  // already spread out, so it forces the long form, and each of its breaks gets two more spaces,
  // which indents it one level deeper. Without items `line` stays empty and the brackets stand
  // side by side.
  std::string line, lines;
  for (const std::string& item : items) {
    line.append(line.empty() ? "" : ", ").append(item);
    lines += lines.empty() ? "\n  " : ",\n  ";
    for (const char c : item) lines += c == '\n' ? std::string("\n  ") : std::string(1, c);
  }
  Json json = nullptr;
  json.text.assign(1, open);
  json.text += line.size() <= 140 && line.find('\n') == std::string::npos ? line : lines + "\n";
  json.text += close;
  return json;
}

// The fields keep the order they are given in. Names go in unescaped, so they must be plain text
// without quotes or backslashes.
Json object(std::initializer_list<std::pair<std::string_view, Json>> fields) {
  std::vector<std::string> items;
  for (const auto& [name, value] : fields)
    items.push_back(std::string("\"").append(name).append("\": ").append(value.text));
  return enclosed('{', items, '}');
}

Json list(const auto& things, auto toJson) {
  std::vector<std::string> items;
  // `thing` must stay a reference: some callers find an element's index from its address.
  for (const auto& thing : things) items.push_back(Json(toJson(thing)).text);
  return enclosed('[', items, ']');
}

Json list(const std::vector<std::string>& texts) {
  return list(texts, [](const std::string& text) { return text; });
}

const char* verdict(bool clean) { return clean ? "clean" : "suspect"; }
const char* way(const Setting& s) { return s.regenerated() ? "regenerated" : "filtered"; }
// bandTopHz() gives 0 for a band without a limit, which is told as null and not as a frequency.
Json hertz(double value) { return value > 0.0 ? Json(value, 0) : Json(nullptr); }

Json takeVerdictJson(const TakeVerdict& v) {
  // A take that lacks the file has no verdict, so it is null rather than suspect.
  return object({{"found", v.found}, {"verdict", v.found ? Json(verdict(v.clean)) : nullptr}});
}

Json takeJson(const TakeFacts& t) {
  return object({{"name", t.name},
                 {"format", t.format},
                 {"rate_hz", {t.rate, 0}},
                 {"offset_s", t.offset ? Json(*t.offset, 4) : nullptr}});
}

Json fileJson(const Findings& f, std::size_t index) {
  const RecoveredFile& file = f.files[index];
  const Reading& r = file.onTape->reading;
  const Setting& setting = file.onTape->setting;
  // The number of the report's place that holds each suspect.
  std::vector<long> placeOf(file.suspects.size());
  // Suspects get the number of the place that lists them, in the count that runs through all
  // files. If the first file has 3 places, firstPlace(1) is 4, so the suspects in the second
  // file's second place get 5. One listed in no place would keep 0.
  for (std::size_t k = 0; k < file.places.size(); ++k)
    for (const std::size_t i : file.places[k].suspects)
      placeOf[i] = f.firstPlace(index) + static_cast<long>(k);
  const auto suspectJson = [&](const Suspect& s) {
    // The suspect's index is its distance from the start of file.suspects, so `s` must be an
    // element of that vector and not a copy.
    return object({{"place", placeOf[static_cast<std::size_t>(&s - file.suspects.data())]},
                   {"time_s", {f.seconds(s.position), 3}},
                   {"offset", f.offset(s.position)},
                   {"byte", s.byte},
                   {"bytes", s.bytes},
                   {"header", s.header},
                   {"reason", textOf(s.doubt).key},
                   {"takes", list(takeNumbers(s.takes), [](int k) { return k; })}});
  };
  return object({{"time_s", {f.seconds(r.leaderStart), 3}},
                 {"leader_offset", f.offset(r.leaderStart)},
                 {"sync_offset", f.offset(r.syncEnd)},
                 {"end_offset", f.offset(r.end)},
                 {"leader_bits", r.leaderBits},
                 {"bytes", file.decoded},
                 {"size", file.bytes.size()},
                 {"mode", modeOf(file)},
                 {"way", way(setting)},
                 {"inverted", r.inverted},
                 {"band_top_hz", hertz(f.bandTopHz(setting))},
                 {"undo_hz", hertz(setting.undoHz)},
                 {"alerts", r.alerts},
                 {"weak_bits", r.weak},
                 {"verdict", verdict(file.clean())},
                 {"suspects", list(file.suspects, suspectJson)},
                 {"takes", list(file.takes, takeVerdictJson)},
                 {"advice", list(file.advice)},
                 {"extracted", orNull(file.extracted)},
                 {"split", orNull(file.split)},
                 {"command", orNull(file.command)}});
}

Json trialJson(const Findings& f, const Trial& t) {
  // `inverted` is null for a regenerated setting; the filtered ones give true or false.
  return object({{"way", way(t.setting)},
                 {"inverted", t.setting.regenerated() ? Json(nullptr) : Json(t.setting.inverted)},
                 {"band_top_hz", hertz(f.bandTopHz(t.setting))},
                 {"undo_hz", hertz(t.setting.undoHz)},
                 {"files", t.files.size()},
                 {"bytes", t.bytes()},
                 {"alerts", t.alerts()},
                 {"weak_bits", t.weak()}});
}

}  // namespace

std::string jsonReport(const Findings& f) {
  const RecordingAnalysis& a = f.analysis;
  // Fitted to the half cell of the recording as it came, not to preparedHalfCell.
  const DecoderFit fit = fitDecoder(a.halfCell);
  const auto unreadJson = [&](Stretch s) {
    return object({{"time_s", {f.seconds(s.from), 3}},
                   {"end_time_s", {f.seconds(s.to), 3}},
                   {"offset", f.offset(s.from)}});
  };
  const auto printThroughJson = [&](const PrintThrough& p) {
    return object({{"time_s", {f.seconds(p.where.from), 3}},
                   {"end_time_s", {f.seconds(p.where.to), 3}},
                   {"offset", f.offset(p.where.from)},
                   {"copies", p.copies + 1},
                   {"level_db", {p.levelDb, 1}},
                   {"before_s", {static_cast<double>(p.lead) / f.preparedRate, 3}}});
  };
  const Json report =
      object({{"version", kFormatVersion},
              {"recording", f.options.recording},
              {"format", f.format},
              {"channels", f.channels()},
              {"rate_hz", {f.rate, 0}},
              {"frames", f.frames},
              {"channel_weights", list(a.choice.weights, [](float w) { return Json(w, 4); })},
              {"half_cell_samples", {a.halfCell, 4}},
              {"level_dbfs", {f.levelDbfs(), 2}},
              {"dc_offset", {a.mean, 6}},
              {"wander", {a.wander, 6}},
              {"snr_db", {a.snrDb, 2}},
              {"clipped_share", {a.clipped, 6}},
              {"third_harmonic", {a.thirdHarmonic, 4}},
              {"edges", writtenInEdges(a)},
              {"as_recorded", object({{"N", fit.N}, {"MIN", fit.MIN}, {"GL", fit.GL}})},
              {"output", orNull(f.options.output)},
              {"plot", orNull(f.options.plot)},
              {"labels", orNull(f.options.labels)},
              {"prepared_rate_hz", {f.preparedRate, 2}},
              {"prepared_half_cell_samples", {f.preparedHalfCell, 4}},
              {"steps_left_out", list(stepsLeftOut(f.options.steps))},
              {"takes", list(f.takes, takeJson)},
              {"files", list(f.files,
                             [&](const RecoveredFile& file) {
                               // Works because list() hands on the element itself; fileJson()
                               // needs the index to number the places.
                               return fileJson(f, static_cast<std::size_t>(&file - f.files.data()));
                             })},
              {"unread", list(f.unread, unreadJson)},
              {"print_through", list(f.printThrough, printThroughJson)},
              {"stale_files", list(f.stale)},
              {"trials", list(f.trials, [&](const Trial& trial) { return trialJson(f, trial); })}});
  return report.text + "\n";
}

}  // namespace prep
