// What tapeprep found and did: for a person on standard error, or as JSON for a script.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "prep/recording_analysis.h"
#include "prep/tape_files.h"

namespace prep {

// One setting of the filters, tried over the whole recording.
struct Trial {
  double bandTop = 0.0;  // the band's top in lowest fundamentals; 0: not limited
  double undoHz = 0.0;   // the deck's high-pass undone at this corner; 0: not undone
  bool inverted = false;
  std::vector<TapeFile> files;
  long alerts() const { return total(&TapeFile::alerts); }
  long doubtful() const { return total(&TapeFile::doubtful); }
  long bytes() const { return total(&TapeFile::bytes); }
  // Better: more files behind a leader, then fewer alerts among their bits, then fewer
  // bits read by a hair, then more bytes.
  bool betterThan(const Trial& other) const;

 private:
  long total(long TapeFile::*count) const;
};

struct PrepResult {
  std::string recording, output;
  std::string format;
  int channels = 0;
  double rate = 0.0;
  long frames = 0;
  RecordingAnalysis analysis;
  double preparedRate = 0.0;
  double preparedHalfCell = 0.0;   // samples of the prepared recording
  std::vector<std::string> steps;  // those that ran
  Trial chosen;
  std::vector<Trial> trials;
  std::vector<std::string> splits;
  std::string plot;
};

// The settings of tarn that fit a recording whose half cell is `halfCell` samples.
struct DecoderFit {
  int N, MIN, GL;
};
DecoderFit fitDecoder(double halfCell);

void writeReport(std::FILE* to, const PrepResult& result);
void writeJson(std::FILE* to, const PrepResult& result);

}  // namespace prep
