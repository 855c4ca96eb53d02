// The search for the way each file on the tape reads best. It proposes settings, is told what
// they read, and judges; it reads and writes nothing itself.
#pragma once

#include <utility>
#include <vector>

#include "prep/demodulator/reading.h"
#include "prep/framer/tape_file.h"
#include "prep/wave/setting.h"
#include "prep/wave/trial_decode.h"

namespace prep {

// One setting, tried over the whole recording.
struct Trial {
  Setting setting;
  std::vector<Reading> files;
  std::vector<Stretch> unread = {};  // what the demodulator heard of data outside the files
  Intervals intervals = {};          // what the decoder met in a filtered wave

  long bytes() const;
  long alerts() const;
  long weak() const;
};

class SettingSearch {
 public:
  // In samples of the prepared signal: the half cell, and where the analysis saw data begin.
  SettingSearch(const Steps& steps, double halfCell, std::vector<std::int64_t> dataStarts = {})
      : steps_(steps), halfCell_(halfCell), dataStarts_(std::move(dataStarts)) {}

  // The settings to try next, all in one pass over the recording; none when the search is
  // over. First the demodulator and the plainest filters; the other filters only if that
  // leaves something in doubt.
  std::vector<Setting> propose() const;
  // What those settings read, in their order.
  void take(std::vector<Trial> trials);

  // What each trial read, as it read it.
  const std::vector<Trial>& trials() const { return trials_; }
  // The filtered wave that serves the whole recording best.
  const Trial& bestFiltered() const;
  // The files, each by its best reading so far.
  const Tape& tape() const { return tape_; }

 private:
  std::vector<Setting> filterSettings() const;
  std::vector<bool> polarities() const;
  // The demodulator's trial: its files are the demodulated readings.
  const Trial& demodulation() const;
  Tape madeTape() const;
  void takePrintThrough(Tape& tape) const;

  Steps steps_;
  double halfCell_;
  std::vector<std::int64_t> dataStarts_;
  int rounds_ = 0;
  std::vector<Trial> trials_;
  // The same trials, as the search weighs them: each filtered wave's files end where the
  // demodulator heard their signal end.
  std::vector<Trial> ended_;
  Tape tape_;
};

}  // namespace prep
