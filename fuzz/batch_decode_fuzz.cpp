// The whole run on an arbitrary recording with an arbitrary command line, as a batch run
// sees it: no keyboard, the waits and tones on a virtual clock.
//
// An input is a command line, up to the first line feed, and then the file's bytes. The
// words come first on the program's command line; IN and OUT follow them, so the run
// always reads the fuzzed file and writes to memory, never elsewhere.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/program_state.h"
#include "app/run.h"
#include "app/settings.h"
#include "fuzz/fuzz_support.h"
#include "platform/test_platform.h"
#include "support/program_test.h"

namespace {

// A verification window of more samples than this makes every candidate read that far:
// honest work, but too slow to fuzz. Such a window is tried up to this length only.
constexpr std::uint16_t kLongestWindow = 64;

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
  return words;
}

// GL counts its rounds as an unsigned 16-bit number; a larger window is cut to the longest
// one fuzzed, everything else about the word stays.
void boundWindow(std::string& word) {
  const std::size_t equals = word.find('=');
  const ParameterRow* row = findParameter(std::string_view(word).substr(0, equals));
  if (row == nullptr || row->shortField != &Settings::GL || equals == std::string::npos) return;
  const auto rounds =
      static_cast<std::uint16_t>(convertNumber(std::string_view(word).substr(equals + 1)));
  if (rounds > kLongestWindow)
    word = word.substr(0, equals + 1) + std::to_string(rounds % kLongestWindow);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile recording("recording");
  static fuzz::MemoryFile decoded("decoded");

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = text.find('\n');
  const std::string_view line = text.substr(0, lineEnd);
  const std::size_t fileStart = lineEnd == std::string_view::npos ? size : lineEnd + 1;
  recording.assign(data + fileStart, size - fileStart);

  std::vector<std::string> words = commandWords(line);
  for (std::string& word : words) boundWindow(word);
  words.push_back("IN=" + recording.name());
  words.push_back("OUT=" + decoded.name());

  resetProgramState();
  platform::ScopedTestPlatform io;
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
  fuzz::checkOnlyGlyphs(io->consoleStream, io->stdoutText);
  resetProgramState();
  return 0;
}
