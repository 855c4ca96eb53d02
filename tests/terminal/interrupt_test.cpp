// The operator interrupts a decoding run (Ctrl+C, or a termination or hang-up of the
// terminal): the run ends as ESC ends it, with its summary, its closing melody and both
// files closed, wherever the decoder stood.
#include <string>

#include "support/program_test.h"
#include "terminal/alert_tape.h"
#include "tools/wave_file.h"

namespace {

class InterruptTest : public ProgramTest {
 protected:
  InterruptTest() { writeFile("tape.wav", tapegen::waveFile(alertTape(200), 11025)); }

  int runTape(const std::string& sound = "NOSOUND=1") {
    // From the first sample on, without the header walk: the first poll of decoding is the
    // keyboard's third query, after the two flushes.
    return run({"IN=" + path("tape.wav"), "OUT=" + path("out.bin"), "BEG=44", "BINARY=1",
                "NOMUSIC=1", sound});
  }

  bool summaryWith(int bytes) {
    return io->stdoutText.find("ЗАПИСЬ ПРЕКРАЩЕНА\nДекодировано " + std::to_string(bytes) +
                               " байтов\n") != std::string::npos;
  }
};

TEST_F(InterruptTest, AtTheFirstPollEndsTheRunWithItsSummaryAndMelody) {
  io->interruptAtMs = 0;
  EXPECT_EQ(run({"IN=" + path("tape.wav"), "OUT=" + path("out.bin"), "BINARY=1"}), 255);
  EXPECT_TRUE(summaryWith(0)) << io->stdoutText;
  ASSERT_EQ(io->toneList().size(), 14u);  // the closing melody, its rest first
  EXPECT_EQ(io->toneList().front(), (std::pair<unsigned, unsigned>{0, 200}));
  EXPECT_EQ(io->toneList().back(), (std::pair<unsigned, unsigned>{2000, 100}));
  EXPECT_TRUE(exists("out.bin"));
  EXPECT_TRUE(readFile("out.bin").empty());
  EXPECT_EQ(io->consoleStream.find("[KEY"), std::string::npos);  // no key was typed
}

// The alert waits for a key; the interrupt breaks the wait off and ends the run there.
TEST_F(InterruptTest, DuringTheAlertEndsTheRunKeepingEveryByte) {
  io->interruptAtMs = 100;  // while the alert tone sounds
  EXPECT_EQ(runTape(), 255);
  EXPECT_NE(io->consoleStream.find("Продолжить..."), std::string::npos);
  EXPECT_TRUE(summaryWith(kBytesBeforeAlert)) << io->stdoutText;
  EXPECT_EQ(readFile("out.bin"), payload(kBytesBeforeAlert));
}

// The pause ends on the interrupt as on a key; the next poll ends the run.
TEST_F(InterruptTest, DuringThePauseEndsTheRunAtTheNextPoll) {
  io->pressKey(0x1F73, 0, 3);  // s, at the first poll of decoding
  io->interruptAtMs = 5000;
  EXPECT_EQ(runTape(), 255);
  EXPECT_EQ(io->clockMs, 5000u);
  // The key that would end the pause was the interrupt: no echo follows.
  const std::string pause = "\r\n[KEY s][STOP]";
  EXPECT_EQ(io->consoleStream.substr(io->consoleStream.size() - pause.size()), pause);
  EXPECT_TRUE(summaryWith(0)) << io->stdoutText;
}

// Interrupted at the jump prompt, the run ends there: the jump is not made.
TEST_F(InterruptTest, AtTheJumpPromptEndsTheRunWithoutJumping) {
  io->pressKey(0x2267, 0, 3);  // g, at the first poll of decoding
  io->setInput("0x2C\n");
  io->interruptAtMs = 100;  // after the key was read, during its cue
  EXPECT_EQ(runTape("NOSOUND=0"), 255);
  const std::string prompt = "\nВведите адрес перехода после считаной единицы: ";
  EXPECT_NE(io->stdoutText.find(prompt + "\nЗАПИСЬ ПРЕКРАЩЕНА"), std::string::npos)
      << io->stdoutText;
  EXPECT_TRUE(summaryWith(0)) << io->stdoutText;
}

}  // namespace
