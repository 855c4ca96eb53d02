#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

MemoryFile::MemoryFile(const char* label) : fd_(::memfd_create(label, 0)) {
  if (fd_ < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  name_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() { ::close(fd_); }

void MemoryFile::assign(const std::uint8_t* data, std::size_t size) {
  if (::ftruncate(fd_, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
}

namespace {

// The console window keeps four controls (bell, left, down, first column); standard
// output only its line ends.
void checkStream(const char* what, std::string_view text, std::string_view allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 || byte == 0x7F) &&
        allowed.find(static_cast<char>(byte)) == std::string_view::npos) {
      std::fprintf(stderr, "control byte 0x%02X reached %s at offset %zu\n", byte, what, i);
      std::abort();
    }
  }
}

}  // namespace

void checkOnlyGlyphs(std::string_view consoleStream, std::string_view stdoutText) {
  checkStream("the console window", consoleStream, "\a\b\n\r");
  checkStream("standard output", stdoutText, "\n");
}

}  // namespace fuzz
