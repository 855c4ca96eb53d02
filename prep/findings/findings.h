// What a run of tapeprep found and did, as the report, the JSON and the plot tell it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "prep/findings/options.h"
#include "prep/findings/recovered_file.h"
#include "prep/recording/filters.h"
#include "prep/recording/recording_analysis.h"
#include "prep/search/setting_search.h"
#include "prep/wave/wave_format.h"

namespace prep {

// A take of the tape, where several were merged.
struct TakeFacts {
  std::string name, format;
  double rate = 0.0;
  std::optional<double> offset;  // seconds behind the first take; none: no file in common
};

struct Findings {
  Options options;
  // The recording.
  std::string name, format;
  double rate = 0.0;
  std::int64_t frames = 0;
  RecordingAnalysis analysis;
  // The prepared signal.
  double preparedRate = 0.0, preparedHalfCell = 0.0;
  std::span<const Trial> trials;
  std::vector<RecoveredFile> files;
  // Where several takes were merged: each take (how each read a file is the file's own).
  std::vector<TakeFacts> takes;
  std::vector<Stretch> unread;
  std::vector<std::string> unreadAdvice;  // for tape signal in no file, or a tape without one
  std::vector<PrintThrough> printThrough;
  // Files in the folder from before, with names like those of this run's.
  std::vector<std::string> stale;

  std::size_t channels() const { return analysis.choice.weights.size(); }
  double levelDbfs() const { return 20.0 * std::log10(std::max(analysis.level, 1e-10)); }
  // A position of the prepared signal as a time in the recording, and as an offset in the
  // prepared recording's file.
  double seconds(std::int64_t position) const {
    return static_cast<double>(position) / preparedRate;
  }
  static long offset(std::int64_t position) { return position + kWaveHeaderBytes; }
  // 0 where the band is not limited.
  double bandTopHz(const Setting& setting) const {
    return options.steps.bandLimit
               ? setting.bandTop * lowestFrequency(preparedHalfCell) * preparedRate
               : 0.0;
  }
  long suspectFiles() const {
    return std::count_if(files.begin(), files.end(), [](const auto& f) { return !f.clean(); });
  }
  bool clean() const { return !files.empty() && suspectFiles() == 0 && unread.empty(); }

  // The places in doubt of the whole run count from 1, file after file: the number of the
  // first place of a file, and the file and place that a number names.
  long firstPlace(std::size_t file) const {
    long number = 1;
    for (std::size_t i = 0; i < file; ++i) number += std::ssize(files[i].places);
    return number;
  }
  struct PlaceOf {
    std::size_t file;
    const Place* place;
  };
  std::optional<PlaceOf> place(long number) const {
    for (std::size_t i = 0; i < files.size(); number -= std::ssize(files[i++].places))
      if (number >= 1 && number <= std::ssize(files[i].places))
        return PlaceOf{i, &files[i].places[static_cast<std::size_t>(number - 1)]};
    return std::nullopt;
  }
  long places() const { return firstPlace(files.size()) - 1; }
};

// How a file is written, in a word: "text" or "binary".
inline const char* modeOf(const RecoveredFile& file) { return file.text ? "text" : "binary"; }

}  // namespace prep
