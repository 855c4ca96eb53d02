#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/program_state.h"
#include "app/run.h"
#include "app/settings.h"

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

namespace {

// A verification window of more samples than this makes every candidate read that far:
// honest work, but too slow to fuzz. Such a window is tried up to this length only.
constexpr std::uint16_t kLongestWindow = 64;

// GL counts its rounds as an unsigned 16-bit number; a larger window is cut to the longest
// one fuzzed, everything else about the word stays.
void boundWindow(std::string& word) {
  const std::size_t equals = word.find('=');
  const ParameterRow* row = findParameter(std::string_view(word).substr(0, equals));
  if (row == nullptr || row->shortField != &Settings::GL || equals == std::string::npos) return;
  const auto rounds =
      static_cast<std::uint16_t>(convertNumber(std::string_view(word).substr(equals + 1)).value);
  if (rounds > kLongestWindow)
    word = word.substr(0, equals + 1) + std::to_string(rounds % kLongestWindow);
}

}  // namespace

std::vector<std::string> commandWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  for (std::string& each : words) boundWindow(each);
  return words;
}

void runWholeProgram(std::vector<std::string> words, const std::uint8_t* recording,
                     std::size_t size, const std::function<void(platform::TestPlatform&)>& script) {
  static MemoryFile input("recording");
  static MemoryFile decoded("decoded");
  input.assign(recording, size);
  words.push_back("IN=" + input.name());
  words.push_back("OUT=" + decoded.name());

  resetProgramState();
  platform::ScopedTestPlatform io;
  if (script) script(*io);
  int status = -1;
  try {
    runProgram(words);
  } catch (const platform::ProcessExit& exit) {
    status = exit.status;
  }
  if (status != 255) {
    std::fprintf(stderr, "the run ended with status %d\n", status);
    std::abort();
  }
  checkOnlyGlyphs(io->consoleStream, io->stdoutText);
  resetProgramState();
}

}  // namespace fuzz
