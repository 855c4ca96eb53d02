// The build without libsndfile: only the own writer's 8-bit mono.
#include <stdexcept>
#include <string>

#include "tools/sound_file.h"

namespace tapegen {

bool writesEveryFormat() { return false; }

// Only the name is judged here: 16-bit stereo for "a.wav" passes, and fails later, when
// SoundFileWriter asks for the libsndfile writer.
FileType fileTypeOf(const std::string& name, Encoding, int, double) {
  const std::string extension = name == "-" ? "" : extensionOf(name);
  if (!extension.empty() && extension != "wav")
    throw std::invalid_argument("'" + name +
                                "': this tapegen was built without libsndfile and writes WAV "
                                "files only, not ." +
                                extension);
  return {};
}

// Reached whenever SoundFileWriter::seeks is true; it throws before the sink is touched, so no
// partial file comes of it.
std::unique_ptr<FormatWriter> sndfileWriter(ByteSink&, const FileType&, Encoding, int, double) {
  throw std::runtime_error(
      "this tapegen was built without libsndfile and writes 8-bit mono WAV only");
}

}  // namespace tapegen
