// The files of the tape as the search has them: each by the way that reads it best, with every
// reason to doubt its bytes.
#pragma once

#include <vector>

#include "prep/demodulator/print_through.h"
#include "prep/demodulator/reading.h"
#include "prep/wave/setting.h"

namespace prep {

// A file on the tape, as it reads best.
struct TapeFile {
  Setting setting;
  Reading reading;
  std::vector<Flaw> doubts;  // every reason to doubt a byte of it, whichever way showed it
};

struct Tape {
  std::vector<TapeFile> files;
  std::vector<Stretch> unread;  // tape signal with data in it that is in none of the files
  std::vector<PrintThrough> printThrough;  // in the order of the tape; in none of the files
};

}  // namespace prep
