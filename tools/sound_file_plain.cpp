// The build without libsndfile: only the own writer's 8-bit mono.
#include "tools/sound_file.h"

namespace tapegen {

bool writesEveryFormat() { return false; }

std::unique_ptr<FormatWriter> sndfileWriter(ByteSink&, Encoding, int, double) {
  throw std::runtime_error(
      "this tapegen was built without libsndfile and writes 8-bit mono WAV only");
}

}  // namespace tapegen
