// The whole run on an arbitrary recording with an arbitrary command line, as a batch run
// sees it: no keyboard, the waits and tones on a virtual clock.
//
// An input is a command line, up to the first line feed, and then the file's bytes. The
// words come first on the program's command line; IN and OUT follow them, so the run
// always reads the fuzzed file and writes to memory, never elsewhere.

#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = text.find('\n');
  const std::size_t fileStart = lineEnd == std::string_view::npos ? size : lineEnd + 1;
  fuzz::runWholeProgram(fuzz::commandWords(text.substr(0, lineEnd)), data + fileStart,
                        size - fileStart);
  return 0;
}
