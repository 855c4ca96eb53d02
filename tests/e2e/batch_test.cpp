// The real program in a batch job (no terminal, no keyboard) on a generated recording: the
// output file, standard output and the console window's stream on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/tape_test.h"
#include "support/batch_run.h"
#include "tools/tape_text.h"

namespace e2e {
namespace {

// The elapsed time is the one thing that differs from run to run.
std::string withoutTime(const std::string& out) {
  return std::regex_replace(out, std::regex("Время работы = [0-9.]+ сек\\."),
                            "Время работы = T сек.");
}

class BatchDecode : public TapeTest {
 protected:
  // The same run on the test platform, from the same folder: what a run at a terminal
  // shows, with the waits it makes recorded on the virtual clock.
  int runHere(const std::vector<std::string>& words) {
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const int status = run(words);
    std::filesystem::current_path(home);
    return status;
  }

  // Waits of `ms` on the test platform's record: tones and pauses alike.
  long waitsOf(unsigned ms) {
    return std::count(io->events.begin(), io->events.end(), platform::Event::wait(ms));
  }
};

long occurrences(const std::string& text, const std::string& what) {
  long count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST_F(BatchDecode, ShowsAndWritesWhatTheProgramShowsOnItsOwnScreen) {
  // Cyrillic capitals of code page 866 (КАССЕТА), as the system keeps them on tape.
  const Bytes text = {'T',  'A',  'P',  'E',  ' ', 0x8A, 0x80, 0x91, 0x91,
                      0x85, 0x92, 0x80, 0x0D, 'E', 'N',  'D',  0x0D};
  const tapegen::Frame frame = tapegen::makeFrame(tapegen::tapeText(text), 5);
  const tapegen::Signal signal = record(frame);

  const BatchResult batch = runBatch({"IN=tape.wav", "OUT=out.txt", "NOMUSIC"}, dir);
  ASSERT_FALSE(batch.timedOut);
  EXPECT_EQ(batch.status, 255);
  EXPECT_EQ(readFile("out.txt"), withLineFeeds(text));
  EXPECT_TRUE(withoutTime(batch.out).ends_with("\nЗАПИСЬ ПРЕКРАЩЕНА\n" + countLine(17) +
                                               "Время работы = T сек.\n"))
      << batch.out;
  EXPECT_TRUE(batch.err.ends_with(logHead(endOf(frame, signal, -1)) + "TAPE КАССЕТА\r" +
                                  logHead(endOf(frame, signal, 12)) + "END\r" +
                                  logHead(endOf(frame, signal, 16))))
      << batch.err;

  // The same run on the test platform shows the same.
  EXPECT_EQ(runHere({"IN=tape.wav", "OUT=out.txt", "NOMUSIC"}), 255);
  EXPECT_EQ(batch.err, io->consoleStream);
  EXPECT_EQ(withoutTime(batch.out), withoutTime(io->stdoutText));
}

// Nobody listens to a batch run: its alert tones, melodies and cues take no time, and
// everything else is as at a terminal, where they would hold the run for half a minute.
TEST_F(BatchDecode, NoisyTapeRaisesEveryAlertWithoutWaitingForIt) {
  tapegen::Tape tape;
  tape.noise = 9;
  tape.seed = 4;
  record(tapegen::makeFrame(randomBytes(4000, 4), 4), tape);
  const std::vector<std::string> words = {"IN=tape.wav", "OUT=out.bin", "BINARY"};

  const BatchResult batch = runBatch(words, dir, std::chrono::seconds(10));
  ASSERT_FALSE(batch.timedOut) << "a batch run waited for its alerts";
  const Bytes decoded = readFile("out.bin");
  const long alerts = occurrences(batch.err, "Ошибка Длинный период");
  ASSERT_GE(alerts, 40) << "the tape should be noisy enough to raise many alerts";
  std::smatch first;
  ASSERT_TRUE(std::regex_search(batch.err, first, std::regex("По адресу ([0-9a-f]+)")));
  EXPECT_TRUE(batch.out.ends_with(
      " сек.\n Внимание: сигналов длинного периода: " + std::to_string(alerts) +
      ", первый по адресу " + first.str(1) + "(H); байты после него могут быть искажены\n"))
      << batch.out;

  EXPECT_EQ(runHere(words), 255);
  EXPECT_EQ(waitsOf(300), alerts) << "each alert tone lasts 300 ms at a terminal";
  EXPECT_EQ(batch.err, io->consoleStream);
  EXPECT_EQ(withoutTime(batch.out), withoutTime(io->stdoutText));
  EXPECT_EQ(readFile("out.bin"), decoded);
}

TEST_F(BatchDecode, VersionAsTheFirstWordIsAllThatHappens) {
  record(tapegen::makeFrame({'O', 'K'}, 5));
  const BatchResult first = runBatch({"--version", "IN=tape.wav", "FOO"}, dir);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "tarn " TARN_VERSION "\n");
  EXPECT_EQ(first.err, "");
  EXPECT_FALSE(exists("decodinc.txt"));

  const BatchResult later = runBatch({"IN=tape.wav", "--version"}, dir);
  EXPECT_EQ(later.status, 255);
  EXPECT_TRUE(later.out.starts_with("Incorrect parameter: '--version', ignoring\n")) << later.out;
}

TEST_F(BatchDecode, DebugRunWritesEveryTraceWithoutPausing) {
  const Bytes text = {'O', 'K', 0x0D};
  record(tapegen::makeFrame(tapegen::tapeText(text), 5));
  const std::vector<std::string> words = {"IN=tape.wav", "OUT=out.txt", "DEBUG"};

  const BatchResult batch = runBatch(words, dir, std::chrono::seconds(10));
  ASSERT_FALSE(batch.timedOut) << "a batch run paused at its candidates";
  EXPECT_EQ(readFile("out.txt"), withLineFeeds(text));

  EXPECT_EQ(runHere(words), 255);
  const long candidates = occurrences(io->stdoutText, "Считываю сейчас по смещению");
  EXPECT_GE(candidates, 500);
  EXPECT_GE(waitsOf(100), candidates) << "at a terminal each candidate pauses 100 ms";
  EXPECT_EQ(batch.err, io->consoleStream);
  EXPECT_EQ(withoutTime(batch.out), withoutTime(io->stdoutText));
}

}  // namespace
}  // namespace e2e
