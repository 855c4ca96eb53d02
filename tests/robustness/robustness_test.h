// Runs of the whole program on recordings that carry chosen bytes, for the tests of what a
// hostile recording or a failing file can do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/program_test.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

class RobustnessTest : public ProgramTest {
 protected:
  // A clean 22.05 kHz recording of one file: leader, sync byte, `headerBytes` dropped
  // bytes (the default of text mode), then the payload.
  static Bytes recording(const Bytes& payload, int headerBytes = 5);
  // `count` bytes of numbered text lines: a recording of a few thousand of them outlasts
  // the sample stream's first block by far.
  static Bytes textLines(std::size_t count);
  // What text mode with the log on writes for a payload without codes 0x60 to 0x7F:
  // the bytes themselves, with a line feed after each carriage return.
  static Bytes textModeFile(const Bytes& payload);

  // The words of a quiet run that decodes IN to OUT.
  std::vector<std::string> quietRun(const std::string& in, const std::string& out) const {
    return {"IN=" + in, "OUT=" + out, "NOMUSIC=1", "NOSOUND=1"};
  }
};
