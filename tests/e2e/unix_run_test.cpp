// The real program as a Unix command in a batch job: how it is asked for help, how it
// refuses a file and says why, how it shows names that hold control characters, and what
// it does with inputs that have no end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/tape_test.h"
#include "support/batch_run.h"
#include "tools/tape_text.h"

namespace e2e {
namespace {

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

class UnixRun : public TapeTest {};

TEST_F(UnixRun, HelpWordsFirstShowTheHelpScreen) {
  const BatchResult question = runBatch({"?"}, dir);
  ASSERT_EQ(question.status, 255);
  ASSERT_TRUE(question.out.starts_with("Kelvox v1.0")) << question.out;
  for (const char* word : {"-h", "--help", "-?"}) {
    const BatchResult help = runBatch({word, "IN=tape.wav"}, dir);
    EXPECT_EQ(help.status, 255) << word;
    EXPECT_EQ(help.out, question.out) << word;
    EXPECT_EQ(help.err, "") << word;
  }
  EXPECT_FALSE(exists("decodinc.txt"));
}

// Another run holds the file: this one is refused before it touches it.
TEST_F(UnixRun, OutputThatAnotherRunWritesIsRefusedAndKept) {
  record(tapegen::makeFrame(tapegen::tapeText(bytesOf("TAPE\r")), 5));
  writeFile("out.txt", bytesOf("FIRST RUN"));
  const int anotherRun = ::open(path("out.txt").c_str(), O_WRONLY);
  ASSERT_EQ(::flock(anotherRun, LOCK_EX | LOCK_NB), 0);
  const BatchResult second = runBatch({"IN=tape.wav", "OUT=out.txt", "NOMUSIC"}, dir);
  EXPECT_EQ(second.status, 255);
  EXPECT_TRUE(
      second.out.ends_with("    Open input file: tape.wav\n"
                           "Error     Open output file: out.txt\n"
                           "    The output file is in use by another run\n"))
      << second.out;
  EXPECT_EQ(readFile("out.txt"), bytesOf("FIRST RUN"));
  ::close(anotherRun);

  const BatchResult later = runBatch({"IN=tape.wav", "OUT=out.txt", "NOMUSIC"}, dir);
  EXPECT_EQ(readFile("out.txt"), withLineFeeds(bytesOf("TAPE\r"))) << later.out;
}

}  // namespace
}  // namespace e2e
