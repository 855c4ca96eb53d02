// What the fuzz targets share: files in memory that the program opens by name, and the
// checks that hold for every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace fuzz
