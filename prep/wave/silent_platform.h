// The platform of a trial decode: no screen, no keyboard, no sound, no waits. What the
// decoder would show is dropped; the end of a run comes back to the caller as an exception.
#pragma once

#include <cstdlib>

#include "platform/platform.h"

namespace prep {

class SilentPlatform final : public platform::Platform {
 public:
  void clearScreen() override {}
  void setWindow(int, int, int, int) override {}
  void consoleText(std::string_view) override {}
  void consoleByte(std::uint8_t) override {}
  void outText(std::string_view) override {}
  void outGlyph(std::uint8_t) override {}
  void outLineEnd() override {}
  void flushOutput() override {}
  bool readWord(std::string&, std::size_t) override { return false; }
  bool readInteger(std::int32_t&) override { return false; }
  bool keyWaiting() override { return false; }
  void discardKeys() override {}
  // Nobody is there to answer: a question is answered as by a key that is not ESC.
  std::uint16_t readKey() override { return platform::kKeyEnter; }
  void startTone(unsigned) override {}
  void stopTone() override {}
  void waitMs(unsigned) override {}
  std::uint32_t ticks() override { return 0; }
  // Only the run sequence ends the process, and a trial decode has none.
  [[noreturn]] void exitProcess(int) override { std::abort(); }
};

}  // namespace prep
