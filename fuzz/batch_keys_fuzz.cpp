// The whole run with an operator at the keyboard: the keys of a script come while the
// recording is decoded, so that the fuzzer reaches the commands (the pause, the jump with
// its entry on standard input, the debug and log switches, ESC) at any point of a run.
//
// An input is three lines and then the file's bytes: the command line; the keys, two bytes
// each, the key's character and how long it comes after the key before (its square in
// looks at the keyboard); and what standard input holds for the jumps.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/keyboard_commands.h"
#include "fuzz/fuzz_support.h"

namespace {

// The next line of the input from `pos` on, without its line feed; `pos` moves behind it.
std::string_view nextLine(std::string_view text, std::size_t& pos) {
  const std::size_t end = std::min(text.find('\n', pos), text.size());
  const std::string_view line = text.substr(pos, end - pos);
  pos = std::min(end + 1, text.size());
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t pos = 0;
  const std::string_view command = nextLine(text, pos);
  const std::string_view keys = nextLine(text, pos);
  const std::string_view input = nextLine(text, pos);

  // Every question of the poll looks, so that a key can come at any candidate.
  pollCountdown.questionsPerLook = 1;
  fuzz::runWholeProgram(
      fuzz::commandWords(command), data + pos, size - pos, [&](platform::TestPlatform& io) {
        for (std::size_t k = 0; k + 1 < keys.size(); k += 2) {
          const auto character = static_cast<unsigned char>(keys[k]);
          const auto gap = static_cast<unsigned char>(keys[k + 1]);
          // ESC and Space with their scan codes, as the keyboard sends them.
          const std::uint16_t code = character == 0x1B  ? platform::kKeyEsc
                                     : character == ' ' ? std::uint16_t{0x3920}
                                                        : std::uint16_t{character};
          io.pressKey(code, 0, static_cast<long>(gap) * gap);
        }
        io.setInput(std::string(input));
      });
  pollCountdown.questionsPerLook = kQuestionsPerLook;
  return 0;
}
