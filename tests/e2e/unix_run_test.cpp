// The real program as a Unix command in a batch job: how it is asked for help, how it
// refuses a file and says why, how it shows names that hold control characters, and what
// it does with inputs that have no end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iterator>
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

// A name can hold any byte but the zero and the slash: the names are shown with glyphs for
// their control characters, so that no name can steer the terminal, and the files are
// opened by their exact bytes.
TEST_F(UnixRun, NamesAreShownWithGlyphsForTheirControlCharacters) {
  const std::string in = "tape\x1b]0;T\x07.wav";  // would set the terminal's title
  const std::string out = "full\xc2\x85\xff";     // a C1 control, then a byte that is no UTF-8
  record(tapegen::makeFrame(tapegen::tapeText(bytesOf("TAPE\r")), 5), {}, in);
  std::filesystem::create_symlink("/dev/full", dir / out);
  const BatchResult run = runBatch({"IN=" + in, "OUT=" + out, "NO\x1b[2JISE=1", "NOMUSIC"}, dir);
  EXPECT_EQ(run.status, 255);
  const std::string shownIn = "tape←]0;T•.wav";
  const std::string shownOut = "full\uFFFD\uFFFD";
  const std::string& o = run.out;
  EXPECT_TRUE(o.starts_with("Incorrect parameter: 'NO←[2JISE', ignoring\n")) << o;
  EXPECT_NE(o.find("\n    Open input file: " + shownIn + "\n    Open output file: " + shownOut +
                   "\n    Переводим '" + shownIn + "' в файл '" + shownOut + "' \n"),
            std::string::npos)
      << o;
  EXPECT_TRUE(o.ends_with("Ошибка записи в файл '" + shownOut + "'\n")) << o;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2)
      << "a file was made under another name";

  const BatchResult missing = runBatch({"IN=missing\x1b[31m"}, dir);
  EXPECT_TRUE(
      missing.out.ends_with("Error     Open input file: missing←[31m\n"
                            "    No such file or directory\n"))
      << missing.out;

  for (const std::string* text : {&run.out, &missing.out})
    for (const char c : *text)
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n')
          << "control code " << int(c) << " in " << *text;
}

// A name that never ends at the prompt is refused as too long once its 256th byte is read.
TEST_F(UnixRun, EndlessNameAtThePromptIsRefused) {
  const BatchResult run = runBatch({"OUT=out.bin"}, dir, std::chrono::seconds(10), "/dev/zero");
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(run.out.ends_with("Введите имя обрабатываемого файла: Error     Open input file: " +
                                std::string(256, ' ') + "\n    File name too long\n"))
      << run.out;
  EXPECT_FALSE(exists("out.bin"));
}

}  // namespace
}  // namespace e2e
