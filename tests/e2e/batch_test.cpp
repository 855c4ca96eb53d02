// The real program in a batch job (no terminal, no keyboard) on a generated recording: the
// output file, standard output and the console window's stream on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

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

using BatchDecode = TapeTest;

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

  // The same run on the test platform, from the same folder, shows the same.
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const int status = run({"IN=tape.wav", "OUT=out.txt", "NOMUSIC"});
  std::filesystem::current_path(home);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(batch.err, io->consoleStream);
  EXPECT_EQ(withoutTime(batch.out), withoutTime(io->stdoutText));
}

}  // namespace
}  // namespace e2e
