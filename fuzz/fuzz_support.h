// What the fuzz targets share: files in memory that the program opens by name, the whole
// run on a fuzzed command line, and the checks that hold for every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/test_platform.h"

namespace fuzz {

// A file that lives in memory only, reachable by a name that any open() accepts.
class MemoryFile {
 public:
  explicit MemoryFile(const char* label);
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile();

  // Replaces the content.
  void assign(const std::uint8_t* data, std::size_t size);
  const std::string& name() const { return name_; }

 private:
  int fd_;
  std::string name_;
};

// Stops the fuzzer with a report when the console window or standard output shows a
// control byte that the program's own texts never contain: a byte of the data that
// reached them as itself instead of as its glyph.
void checkOnlyGlyphs(std::string_view consoleStream, std::string_view stdoutText);

// The words of a fuzzed command line, split at blanks and control bytes. A verification
// window (GL) of more samples than fuzzing can afford is cut down to one it can.
std::vector<std::string> commandWords(std::string_view line);

// The whole run, as a batch run sees it: the words, then IN and OUT, so that the run always
// reads `recording` and writes to memory, never elsewhere. `script` sets the test platform
// up first (keys, standard input). The fuzzer stops with a report when the run ends with a
// status other than 255 or shows a control byte of the data.
void runWholeProgram(std::vector<std::string> words, const std::uint8_t* recording,
                     std::size_t size,
                     const std::function<void(platform::TestPlatform&)>& script = {});

}  // namespace fuzz
