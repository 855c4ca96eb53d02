#include "prep/search/setting_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "prep/demodulator/file_limits.h"
#include "prep/demodulator/print_through.h"
#include "prep/framer/file_frames.h"
#include "prep/judge/verdict.h"
#include "prep/recording/filters.h"

namespace prep {

namespace {

// The corners tried for each band: none, then the range cassette decks have.
constexpr double kUndoCorners[] = {0.0, 100.0, 200.0, 300.0};
template <typename Count>
long total(const std::vector<Reading>& files, Count count) {
  return std::transform_reduce(files.begin(), files.end(), 0L, std::plus{}, count);
}

// The readings of one file.
struct Readings {
  const Reading* demodulated = nullptr;       // the demodulator's
  std::span<const FilteredReading> filtered;  // in the order they were tried

  // How long the file is by its signal, which the demodulator follows to its end; a filtered
  // wave knows better only where it reads on without a flaw.
  std::int32_t length() const {
    std::int32_t bytes = demodulated != nullptr ? demodulated->size() : 0;
    for (const FilteredReading& c : filtered)
      if (demodulated == nullptr || c.reading->flaws.empty())
        bytes = std::max(bytes, c.reading->size());
    return bytes;
  }

  static bool flawed(const Reading& reading) {
    return !reading.flaws.empty() || reading.alerts > 0 || reading.weak > 0;
  }

  // The polarity in which a filtered wave reads the whole file without an alert, if one does:
  // the wrong polarity can read a sync byte behind a leader, but never a whole file so.
  std::optional<bool> polarity() const {
    for (const FilteredReading& c : filtered)
      if (c.reading->size() == length() && c.reading->alerts == 0) return c.reading->inverted;
    return std::nullopt;
  }

  // Lower is better: the bytes by which a reading misses the file's end, then whether it needs
  // another polarity than the file has shown, then whether it met a flaw at all, then its
  // alerts, then the bytes its weak decisions leave in doubt, then the number of those
  // decisions. So a reading that needs another polarity or setting never overrules one that
  // reads the whole file cleanly, however sure it is of its bytes; where the two differ, those
  // bytes are in doubt all the same.
  auto rank(const Reading& reading) const {
    const std::optional<bool> shown = polarity();
    return std::tuple(std::abs(reading.size() - length()),
                      shown.has_value() && reading.inverted != *shown, flawed(reading),
                      reading.alerts, bytesAtRisk(reading, demodulated), reading.weak);
  }

  const FilteredReading* bestFiltered() const {
    const auto best = std::min_element(filtered.begin(), filtered.end(),
                                       [&](const FilteredReading& a, const FilteredReading& b) {
                                         return rank(*a.reading) < rank(*b.reading);
                                       });
    return best != filtered.end() ? &*best : nullptr;
  }
};

}  // namespace

long Trial::bytes() const { return total(files, std::mem_fn(&Reading::size)); }
long Trial::alerts() const { return total(files, std::mem_fn(&Reading::alerts)); }
long Trial::weak() const { return total(files, std::mem_fn(&Reading::weak)); }

// The band for a smooth wave, then the band for a wave of edges (which also serves a clipped
// or a worn tape now and then), each as recorded first and then with a deck's high-pass undone.
std::vector<Setting> SettingSearch::filterSettings() const {
  std::vector<Setting> settings;
  for (const double band : {kSmoothTop, kEdgesTop})
    for (const double corner : kUndoCorners)
      if ((steps_.undo || corner == 0.0) && (steps_.bandLimit || band == kSmoothTop))
        settings.push_back({Setting::Way::Filtered, band, corner});
  return settings;
}

// The polarity belongs to the recording, not to the filters: once the first round has shown
// it, the other is not tried again.
std::vector<bool> SettingSearch::polarities() const {
  if (!steps_.polarity) return {false};
  if (rounds_ == 0) return {false, true};
  const std::vector<Reading>& demodulated = demodulation().files;
  for (const bool inverted : {false, true}) {
    const Trial &trial = ended_[inverted ? 1 : 0], &other = ended_[inverted ? 0 : 1];
    // A wrong polarity can read a sync byte behind a leader too, but never cleanly.
    const bool shown =
        demodulated.empty()
            ? trial.files.size() > other.files.size() && trial.alerts() == 0
            : trial.files.size() >= other.files.size() &&
                  std::all_of(demodulated.begin(), demodulated.end(),
                              [&](const Reading& r) { return r.inverted == inverted; });
    if (shown) return {inverted};
  }
  return {false, true};
}

std::vector<Setting> SettingSearch::propose() const {
  if (rounds_ > 1) return {};
  std::vector<Setting> filters = filterSettings();
  if (rounds_ == 0) {
    filters.resize(1);
  } else {
    const bool settled = !tape_.files.empty() && tape_.unread.empty() &&
                         std::all_of(tape_.files.begin(), tape_.files.end(),
                                     [](const TapeFile& file) { return file.doubts.empty(); });
    if (settled) return {};
    filters.erase(filters.begin());
  }
  std::vector<Setting> settings;
  for (Setting setting : filters)
    for (const bool inverted : polarities()) {
      setting.inverted = inverted;
      settings.push_back(setting);
    }
  if (rounds_ == 0) settings.push_back(kRegenerated);
  return settings;
}

void SettingSearch::take(std::vector<Trial> trials) {
  trials_.insert(trials_.end(), trials.begin(), trials.end());
  std::move(trials.begin(), trials.end(), std::back_inserter(ended_));
  ++rounds_;
  // Each file ends where the demodulator's frame of it ends.
  const std::vector<FileFrame> frames = framesOf(demodulation().files);
  for (Trial& trial : ended_)
    if (!trial.setting.regenerated()) endAtTheFrames(trial.files, frames, halfCell_);
  tape_ = madeTape();
}

const Trial& SettingSearch::demodulation() const {
  return *std::find_if(ended_.begin(), ended_.end(),
                       [](const Trial& t) { return t.setting.regenerated(); });
}

const Trial& SettingSearch::bestFiltered() const {
  const auto rank = [](const Trial& t) {
    return std::tuple(t.setting.regenerated(), -t.bytes(), t.alerts(), t.weak());
  };
  return *std::min_element(ended_.begin(), ended_.end(),
                           [&](const Trial& a, const Trial& b) { return rank(a) < rank(b); });
}

Tape SettingSearch::madeTape() const {
  const std::vector<Reading>& demodulated = demodulation().files;
  std::vector<FilteredReading> filtered;
  for (const Trial& trial : ended_)
    if (!trial.setting.regenerated())
      for (const Reading& reading : trial.files) filtered.push_back({&trial.setting, &reading});
  Tape tape;
  for (const FramedFile& framed : filesOfTheTape(demodulated, filtered, halfCell_)) {
    const Readings file{framed.demodulated, framed.filtered};
    const FilteredReading* best = file.bestFiltered();
    const Reading* other = best != nullptr ? best->reading : nullptr;
    // Where both ways read alike, the tape's own wave is kept.
    if (file.demodulated != nullptr && steps_.mayRegenerate() &&
        (other == nullptr || file.rank(*file.demodulated) < file.rank(*other)))
      tape.files.push_back(
          {kRegenerated, *file.demodulated, doubtsOfDemodulated(*file.demodulated, other)});
    else if (other != nullptr)
      tape.files.push_back({*best->setting, *other, doubtsOfFiltered(*other, file.demodulated)});
    else
      continue;
    TapeFile& taken = tape.files.back();
    taken.doubts.insert(taken.doubts.end(), framed.doubts.begin(), framed.doubts.end());
    std::stable_sort(taken.doubts.begin(), taken.doubts.end(), byFirstByte);
    if (file.demodulated != nullptr) {
      taken.reading.level = file.demodulated->level;
      taken.reading.copyBehind = file.demodulated->copyBehind;
    }
  }

  takePrintThrough(tape);
  // The tape signal heard: the demodulator's files and what it heard of data outside them, and
  // where the analysis saw data begin.
  std::vector<Stretch> heard = demodulation().unread;
  for (const Reading& r : demodulated) heard.push_back({r.syncEnd, r.end});
  const auto least = std::llround(kLeastUnread.samples(halfCell_));
  for (const std::int64_t start : dataStarts_) heard.push_back({start - least, start + least / 2});
  tape.unread = outside(heard, tape, halfCell_);
  doubtTheEnds(tape, halfCell_);
  return tape;
}

// A faint copy is no file; nor does it make the file it runs into doubtful at its start.
void SettingSearch::takePrintThrough(Tape& tape) const {
  std::vector<const Reading*> readings;
  for (const TapeFile& file : tape.files) readings.push_back(&file.reading);
  const std::vector<FaintCopy> copies = faintCopies(readings, halfCell_);
  std::vector<bool> copy(tape.files.size());
  for (const FaintCopy& c : copies) copy[c.file] = true;
  // The files as they are numbered once the copies are out.
  std::vector<std::size_t> number(tape.files.size());
  for (std::size_t i = 0, kept = 0; i < tape.files.size(); ++i) number[i] = kept += !copy[i];
  for (const FaintCopy& c : copies) {
    tape.printThrough.push_back(c.copy);
    tape.printThrough.back().copies = number[c.copy.copies] - 1;
    TapeFile& original = tape.files[c.copy.copies];
    if (c.copy.where.to >= original.reading.leaderStart - kNearBefore.samples(halfCell_) &&
        c.copy.where.from < original.reading.leaderStart)
      std::erase_if(original.doubts, [](const Flaw& f) { return f.doubt == Doubt::OpenStart; });
  }
  for (std::size_t i = tape.files.size(); i-- > 0;)
    if (copy[i]) tape.files.erase(tape.files.begin() + static_cast<std::ptrdiff_t>(i));
  for (std::size_t i = 0; i < tape.files.size(); ++i)
    if (const auto& behind = tape.files[i].reading.copyBehind) {
      tape.printThrough.push_back(*behind);
      tape.printThrough.back().copies = i;
    }
  std::sort(
      tape.printThrough.begin(), tape.printThrough.end(),
      [](const PrintThrough& a, const PrintThrough& b) { return a.where.from < b.where.from; });
}

}  // namespace prep
