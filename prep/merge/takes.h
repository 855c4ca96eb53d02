// Several takes of one tape, merged bit by bit. Each play of a worn tape has noise of its own,
// and so is every dropout where the head lost contact: where one take is weak another is
// often sure. The files of the takes are matched by their order and their bits, the bits of
// each file one to one (a take that slipped a bit is realigned), and the takes' log-odds for
// each bit are summed. It reads and writes nothing itself.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "prep/demodulator/reading.h"

namespace prep {

// Odds this far apart (a natural logarithm) are sure: noise all but never turns a bit so far.
inline constexpr float kSureOdds = 14.0f;

// A file of one take, as the chain judged that take alone.
struct TakeFile {
  Reading reading;           // in samples of the take's prepared signal
  std::vector<Flaw> doubts;  // none: the take alone reads it cleanly
};

struct Take {
  double rate = 1.0;  // of its prepared signal
  std::vector<TakeFile> files;
};

struct MergedFile {
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> in;  // for each take, its file that this is, or kNone
  // The bytes and odds merged; the rest as the first take that has it reads it, in samples of
  // the first take's prepared signal. The doubts are the merge's.
  Reading reading;
  std::vector<Flaw> doubts;
};

// A place where two takes read different bits, each of them sure, over so many bits that they
// cannot be one tape.
struct TapesDiffer {
  std::size_t file;   // among the merged files
  std::size_t take;   // that reads it otherwise than the takes before it
  std::int32_t byte;  // where the difference begins
};

struct MergedTape {
  std::vector<MergedFile> files;
  // For each take, how many seconds its recording runs behind the first's (none: it shares no
  // file with the first).
  std::vector<std::optional<double>> offsets;
  std::vector<TapesDiffer> differ;  // not empty: the takes are not of one tape
};

// The log-odds that a take gives each bit of its file: the demodulator's, or a filtered wave's
// bytes taken as sure; none where its own judge says a reading of it went wrong.
std::vector<float> votesOf(const TakeFile& file);

MergedTape mergeTakes(const std::vector<Take>& takes);

}  // namespace prep
