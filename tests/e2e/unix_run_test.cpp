// The real program as a Unix command in a batch job: how it is asked for help, how it
// refuses a file and says why, how it shows names that hold control characters, and what
// it does with inputs that have no end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/tape_test.h"
#include "support/batch_run.h"
#include "tools/tape_frame.h"
#include "tools/tape_signal.h"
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

// Positions are signed 32-bit offsets: a recording that goes on past the last of them
// cannot be read to its end, and the run says so after the summary, as after a read
// fault. The recordings are sparse files of 2 GiB with a tape near the end of the range.
TEST_F(UnixRun, RecordingBeyondTheLastPositionIsReported) {
  constexpr std::int64_t kLastPosition = 0x7FFFFFFF;
  const Bytes payload = randomBytes(3000, 10);
  const tapegen::Frame frame = tapegen::makeFrame(payload, 4);
  const std::vector<std::uint8_t> samples =
      tapegen::renderSignal(tapegen::frameBits(frame), {}).samples;
  const auto tapeLength = static_cast<std::int64_t>(samples.size());
  // A tape at `start` in a file of `size` bytes; the words of a run that decodes it.
  auto recordAt = [&](std::int64_t start, std::int64_t size) {
    const int file = ::open(path("big.wav").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(::ftruncate(file, size), 0);
    EXPECT_EQ(::pwrite(file, samples.data(), samples.size(), start), tapeLength);
    ::close(file);
    return std::vector<std::string>{"IN=big.wav", "OUT=out.bin", "BINARY", "NOMUSIC",
                                    "BEG=" + std::to_string(start)};
  };
  const std::string report = "Ошибка чтения файла 'big.wav'\n";

  // The last position falls in the middle of the tape.
  BatchResult run = runBatch(recordAt(kLastPosition - tapeLength / 2, kLastPosition + 1000), dir);
  const Bytes cut = readFile("out.bin");
  EXPECT_GT(cut.size(), 1000u);
  EXPECT_LT(cut.size(), payload.size());
  EXPECT_TRUE(std::equal(cut.begin(), cut.end(), payload.begin()));
  EXPECT_NE(run.out.find(countLine(static_cast<long>(cut.size()))), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with(" сек.\n" + report)) << "the report follows the summary" << run.out;

  // The tape ends at the last position: read whole. One byte more in the file is reported.
  const std::int64_t atTheEnd = kLastPosition - tapeLength;
  run = runBatch(recordAt(atTheEnd, kLastPosition), dir);
  EXPECT_EQ(readFile("out.bin"), payload);
  EXPECT_FALSE(run.out.ends_with(report)) << run.out;
  run = runBatch(recordAt(atTheEnd, kLastPosition + 1), dir);
  EXPECT_EQ(readFile("out.bin"), payload);
  EXPECT_TRUE(run.out.ends_with(report)) << run.out;
}

}  // namespace
}  // namespace e2e
