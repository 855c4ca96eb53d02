// A recording is data from anywhere: whatever it decodes to, the terminal shows glyphs and
// keeps its state. Only bell, backspace, line feed and carriage return act on the console
// window; the output file keeps every byte as decoded.

#include <gtest/gtest.h>

#include <string>

#include "robustness/robustness_test.h"
#include "robustness/terminal_safety.h"
#include "support/batch_run.h"

namespace {

using robustness::firstUnsafeByte;
using robustness::kSafe;

// Sequences that would retitle the window, move the cursor, clear the screen, scroll
// (through the 8-bit introducer 0x9B), start a device control string and ring the bell.
const std::string kHostile =
    "\x1b]0;PWNED\x07"
    "\x1b[31;1H\x1b[2J"
    "\x9b"
    "5S\x1bP\x1b\\\r"
    "END";

// The screen as the operator reads it: the escapes as arrows, 0x9B as its letter.
const std::string kShown =
    "\xe2\x86\x90]0;PWNED\xe2\x86\x90[31;1H\xe2\x86\x90[2J\xd0\xab"
    "5S\xe2\x86\x90P\xe2\x86\x90\\";

class HostileRecording : public RobustnessTest {};

TEST_F(HostileRecording, TextLogShowsEveryByteAsAGlyph) {
  writeFile("tape.wav", recording(bytesOf(kHostile)));
  EXPECT_EQ(run(quietRun(path("tape.wav"), path("out.txt"))), 255);

  EXPECT_EQ(readFile("out.txt"), textModeFile(bytesOf(kHostile))) << "the file keeps the bytes";
  EXPECT_EQ(firstUnsafeByte(io->consoleStream, "\a\b\n\r"), kSafe) << io->consoleStream;
  EXPECT_EQ(firstUnsafeByte(io->stdoutText, "\n"), kSafe);
  bool shown = false;
  for (int row = 11; row <= 24; ++row)
    shown = shown || io->screen.rowText(row).find(kShown) != std::string::npos;
  EXPECT_TRUE(shown) << testing::PrintToString(rows(11, 24));
}

TEST_F(HostileRecording, DebugTraceWritesTheControlCodesAsGlyphsToo) {
  writeFile("tape.wav", recording(bytesOf("\x1b[2J\x07\r")));
  std::vector<std::string> words = quietRun(path("tape.wav"), path("out.txt"));
  words.push_back("DEBUG=1");
  EXPECT_EQ(run(words), 255);

  EXPECT_EQ(firstUnsafeByte(io->stdoutText, "\n"), kSafe);
  for (const char* trace :
       {"СИМВОЛ \xe2\x86\x90 = 1b", "СИМВОЛ \xe2\x80\xa2 = 7", "СИМВОЛ \xe2\x99\xaa = d"})
    EXPECT_NE(io->stdoutText.find(trace), std::string::npos) << trace;
  EXPECT_EQ(firstUnsafeByte(io->consoleStream, "\a\b\n\r"), kSafe);
}

TEST_F(HostileRecording, ChunkIdsAreShownAsGlyphs) {
  // A chunk between "fmt " and "data" whose id is an escape sequence.
  Bytes file = recording(bytesOf("OK"));
  const Bytes chunk = bytesOf(std::string("\x1b[2J\x06\0\0\0\x1b]0;X\x07", 14));
  file.insert(file.begin() + 36, chunk.begin(), chunk.end());
  writeFile("tape.wav", file);
  EXPECT_EQ(run(quietRun(path("tape.wav"), path("out.txt"))), 255);

  EXPECT_EQ(readFile("out.txt"), bytesOf("OK"));
  EXPECT_EQ(firstUnsafeByte(io->consoleStream, "\a\b\n\r"), kSafe);
  EXPECT_NE(io->consoleStream.find("BLOCK '\xe2\x86\x90[2J':"), std::string::npos);
}

TEST_F(HostileRecording, BatchRunStreamsCarryNoControlSequence) {
  writeFile("tape.wav", recording(bytesOf(kHostile)));
  const BatchResult result =
      runBatch({"IN=tape.wav", "OUT=out.txt", "NOMUSIC=1", "NOSOUND=1"}, dir);
  ASSERT_EQ(result.status, 255) << result.out << result.err;

  EXPECT_EQ(readFile("out.txt"), textModeFile(bytesOf(kHostile)));
  EXPECT_EQ(firstUnsafeByte(result.err, "\a\b\n\r"), kSafe) << result.err;
  EXPECT_EQ(firstUnsafeByte(result.out, "\n"), kSafe) << result.out;
  // The stream keeps the bell as the byte that rings it.
  EXPECT_NE(result.err.find("\xe2\x86\x90]0;PWNED\a\xe2\x86\x90[31;1H"), std::string::npos)
      << result.err;
}

}  // namespace
