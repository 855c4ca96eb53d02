// Files that fail a run: an output that cannot be made or written, an output that is the
// recording itself, names too long to open, and an input that vanishes, shrinks or stops
// being readable while it is decoded. Each run ends with its message and exit status,
// keeps what was decoded, and leaves the recording as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "decoder/sample_stream.h"
#include "output/byte_assembler.h"
#include "robustness/robustness_test.h"

namespace {

namespace fs = std::filesystem;

const std::string kOutputRefused = "Error     Open output file: ";
const std::string kInputRefused = "Error     Open input file: ";
const std::string kSummary = "ЗАПИСЬ ПРЕКРАЩЕНА\n";

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class BadFiles : public RobustnessTest {
 protected:
  BadFiles() { writeFile("tape.wav", kTape); }
  const Bytes kTape = recording(bytesOf("TAPE\r"));
};

TEST_F(BadFiles, OutputInAFolderThatDoesNotExist) {
  const std::string out = path("none/out.txt");
  EXPECT_EQ(run(quietRun(path("tape.wav"), out)), 255);
  EXPECT_TRUE(contains(io->stdoutText, kOutputRefused + out + "\n")) << io->stdoutText;
  EXPECT_FALSE(contains(io->stdoutText, kSummary)) << "nothing is decoded";
  EXPECT_FALSE(exists("none"));
}

TEST_F(BadFiles, OutputOnAFullDiskIsReportedAfterTheSummary) {
  EXPECT_EQ(run(quietRun(path("tape.wav"), "/dev/full")), 255);
  const std::string& out = io->stdoutText;
  const std::size_t summary = out.find("Декодировано 5 байтов\n");
  const std::size_t failure = out.find("Ошибка записи в файл '/dev/full'\n");
  ASSERT_NE(summary, std::string::npos) << out;
  ASSERT_NE(failure, std::string::npos) << out;
  EXPECT_LT(summary, failure);
}

enum class SameFile { SamePath, OtherSpelling, HardLink, SymbolicLink };

class RecordingAsOutput : public BadFiles, public ::testing::WithParamInterface<SameFile> {};

TEST_P(RecordingAsOutput, IsRefusedAndLeftUntouched) {
  std::string out = path("tape.wav");
  switch (GetParam()) {
    case SameFile::SamePath:
      break;
    case SameFile::OtherSpelling:
      out = (dir / "." / "tape.wav").string();
      break;
    case SameFile::HardLink:
      out = path("link.wav");
      fs::create_hard_link(path("tape.wav"), out);
      break;
    case SameFile::SymbolicLink:
      out = path("alias.wav");
      fs::create_symlink(path("tape.wav"), out);
      break;
  }
  EXPECT_EQ(run(quietRun(path("tape.wav"), out)), 255);
  EXPECT_TRUE(contains(io->stdoutText, kOutputRefused + out + "\n")) << io->stdoutText;
  EXPECT_FALSE(contains(io->stdoutText, kSummary));
  EXPECT_EQ(readFile("tape.wav"), kTape);
}

INSTANTIATE_TEST_SUITE_P(Links, RecordingAsOutput,
                         ::testing::Values(SameFile::SamePath, SameFile::OtherSpelling,
                                           SameFile::HardLink, SameFile::SymbolicLink));

// Below the line of each refused file, the reason: the C library's words for the failed
// call, or the program's own.
TEST_F(BadFiles, EachRefusalSaysWhy) {
  const std::string tape = path("tape.wav");
  const std::string tooLong = dir.string() + "/" + std::string(255 - dir.string().size(), 'n');
  ASSERT_EQ(tooLong.size(), 256u);
  fs::create_directory(path("folder"));
  const int anotherRun = ::open(path("locked.bin").c_str(), O_WRONLY | O_CREAT, 0666);
  ASSERT_EQ(::flock(anotherRun, LOCK_EX), 0);
  struct Case {
    std::string in, out, refusedLine, reason;
  };
  const std::vector<Case> cases = {
      {path("missing.wav"), path("out.bin"), kInputRefused + path("missing.wav"),
       "No such file or directory"},
      {path("folder"), path("out.bin"), kInputRefused + path("folder"), "Is a directory"},
      {tooLong, path("out.bin"), kInputRefused + tooLong, "File name too long"},
      {tape, path("none/out.bin"), kOutputRefused + path("none/out.bin"),
       "No such file or directory"},
      {tape, path("folder"), kOutputRefused + path("folder"), "Is a directory"},
      {tape, tape + "/out.bin", kOutputRefused + tape + "/out.bin", "Not a directory"},
      {tape, tape, kOutputRefused + tape, "The output file is the recording itself"},
      {tape, tooLong, kOutputRefused + tooLong, "File name too long"},
      {tape, path("locked.bin"), kOutputRefused + path("locked.bin"),
       "The output file is in use by another run"},
  };
  for (const Case& c : cases) {
    resetProgramState();
    io->stdoutText.clear();
    EXPECT_EQ(run(quietRun(c.in, c.out)), 255) << c.reason;
    EXPECT_TRUE(io->stdoutText.ends_with(c.refusedLine + "\n    " + c.reason + "\n"))
        << io->stdoutText;
  }
  ::close(anotherRun);
}

// A zero byte typed into a name would cut it short for the system: the file of the cut
// name must not be opened in its place.
TEST_F(BadFiles, NameWithAZeroByteIsRefusedNotCut) {
  const std::string tape = path("tape.wav");
  io->setInput(tape + std::string(1, '\0') + "x\n");
  EXPECT_EQ(run({"OUT=" + path("out.bin"), "NOMUSIC"}), 255);
  EXPECT_TRUE(io->stdoutText.ends_with(kInputRefused + tape + " x\n    Invalid argument\n"))
      << io->stdoutText;
  EXPECT_FALSE(exists("out.bin"));
}

// Names are counted in bytes: 255 open, 256 are refused before any file is touched.
class LongNames : public BadFiles {
 protected:
  // A name of exactly `length` bytes for a file in the test folder; the fixture's file
  // helpers take it as it is, since it is absolute.
  std::string nameOfLength(std::size_t length) const {
    const std::string folder = dir.string() + "/";
    EXPECT_LT(folder.size() + 10, length) << "the test folder's name is too long";
    return folder + std::string(length - folder.size(), 'n');
  }
};

TEST_F(LongNames, InputAndOutputOf255BytesAreUsed) {
  const std::string in = nameOfLength(255);
  writeFile(in, kTape);
  const std::string out = in.substr(0, 254) + "o";
  EXPECT_EQ(run(quietRun(in, out)), 255);
  EXPECT_TRUE(contains(io->stdoutText, "    Open input file: " + in + "\n"));
  EXPECT_EQ(readFile(out), textModeFile(bytesOf("TAPE\r")));
}

TEST_F(LongNames, OutputOf256BytesIsRefusedAndAFileOfThatNameKept) {
  const std::string out = nameOfLength(256);
  writeFile(out, bytesOf("KEEP"));
  EXPECT_EQ(run(quietRun(path("tape.wav"), out)), 255);
  EXPECT_TRUE(contains(io->stdoutText, kOutputRefused + out + "\n")) << io->stdoutText;
  EXPECT_EQ(readFile(out), bytesOf("KEEP"));
}

TEST_F(LongNames, OutputOf256BytesIsNeverCreated) {
  const std::string out = nameOfLength(256);
  EXPECT_EQ(run(quietRun(path("tape.wav"), out)), 255);
  EXPECT_TRUE(contains(io->stdoutText, kOutputRefused + out + "\n"));
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(out.substr(0, 255))) << "the name is never cut";
}

TEST_F(LongNames, InputOf256BytesIsRefusedBeforeTheOutputIsTruncated) {
  const std::string in = nameOfLength(256);
  writeFile(in, kTape);
  writeFile("out.txt", bytesOf("KEEP"));
  EXPECT_EQ(run(quietRun(in, path("out.txt"))), 255);
  EXPECT_TRUE(contains(io->stdoutText, kInputRefused + in + "\n")) << io->stdoutText;
  EXPECT_EQ(readFile("out.txt"), bytesOf("KEEP"));
}

TEST_F(LongNames, InputOf256BytesTypedAtThePromptIsRefused) {
  const std::string in = nameOfLength(256);
  writeFile(in, kTape);
  writeFile("out.txt", bytesOf("KEEP"));
  io->setInput(in + "\n");
  EXPECT_EQ(run({"OUT=" + path("out.txt"), "NOMUSIC=1"}), 255);
  EXPECT_TRUE(contains(io->stdoutText, kInputRefused + in + "\n")) << io->stdoutText;
  EXPECT_EQ(readFile("out.txt"), bytesOf("KEEP"));
}

// The test platform with a fault that strikes while the recording is being decoded: at
// the keyboard poll of a chosen candidate.
class FaultyPlatform : public platform::TestPlatform {
 public:
  bool keyWaiting() override {
    if (countdown > 0 && --countdown == 0) fault();
    return TestPlatform::keyWaiting();
  }
  long countdown = 0;
  std::function<void()> fault;
};

class MidRunFault : public RobustnessTest {
 protected:
  MidRunFault() {
    platform::install(faulty);
    writeFile("tape.wav", recording(kPayload));
  }

  // Decodes tape.wav with the fault striking twenty thousand candidates in, while the
  // stream still reads its first block. Returns the output file.
  Bytes decodeWithFault(const std::function<void()>& fault) {
    faulty.countdown = 20000;
    faulty.stdoutText.clear();
    faulty.fault = [&] {
      bytesBefore = byteCount;
      positionAtFault = sampleStream.tell();
      fault();
    };
    EXPECT_EQ(run(quietRun(path("tape.wav"), path("out.txt"))), 255);
    EXPECT_GT(bytesBefore, 0) << "the fault struck before any byte was decoded, at "
                              << positionAtFault;
    EXPECT_LT(positionAtFault, 65536) << "the fault struck after the first block";
    return readFile("out.txt");
  }

  // Whether `file` is what text mode writes for the first bytes of the payload, and holds
  // all the bytes decoded before the fault.
  void expectPrefix(const Bytes& file) {
    const Bytes full = textModeFile(kPayload);
    ASSERT_LE(file.size(), full.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), full.begin()));
    EXPECT_GE(file.size(), static_cast<std::size_t>(bytesBefore));
    EXPECT_TRUE(contains(faulty.stdoutText, kSummary));
    const long lineEnds = std::count(file.begin(), file.end(), 0x0A);
    EXPECT_TRUE(contains(faulty.stdoutText,
                         "Декодировано " + std::to_string(file.size() - lineEnds) + " байтов\n"));
  }

  const Bytes kPayload = textLines(3000);
  FaultyPlatform faulty;
  std::int32_t bytesBefore = -1;
  std::int32_t positionAtFault = -1;
};

TEST_F(MidRunFault, InputThatVanishesIsDecodedToTheEnd) {
  const Bytes file = decodeWithFault([&] { fs::remove(path("tape.wav")); });
  EXPECT_EQ(file, textModeFile(kPayload)) << "the open file outlives its name";
}

TEST_F(MidRunFault, InputThatShrinksEndsWhereItNowEnds) {
  constexpr std::uintmax_t kShortened = 300000;
  const Bytes whole = readFile("tape.wav");
  writeFile("short.wav", Bytes(whole.begin(), whole.begin() + kShortened));
  EXPECT_EQ(run(quietRun(path("short.wav"), path("short.txt"))), 255);
  const Bytes shortDecode = readFile("short.txt");
  resetProgramState();

  const Bytes file = decodeWithFault([&] { fs::resize_file(path("tape.wav"), kShortened); });
  EXPECT_EQ(file, shortDecode) << "decoded as if the recording had always been that short";
  expectPrefix(file);
  EXPECT_FALSE(contains(faulty.stdoutText, "Ошибка чтения")) << "an end is no read fault";
  EXPECT_LT(file.size(), textModeFile(kPayload).size());
}

TEST_F(MidRunFault, InputThatCannotBeReadEndsTheRunWithWhatWasDecoded) {
  const Bytes file = decodeWithFault([&] {
    // The stream's descriptor now reads a folder: every read of it fails.
    const fs::path tape = fs::canonical(path("tape.wav"));
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (fs::read_symlink(entry.path(), error) != tape) continue;
      const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_GE(folder, 0);
      ASSERT_GE(::dup2(folder, std::stoi(entry.path().filename().string())), 0);
      ::close(folder);
    }
  });
  expectPrefix(file);
  EXPECT_LT(file.size(), textModeFile(kPayload).size());
  const std::string& out = faulty.stdoutText;
  const std::size_t report = out.find("Ошибка чтения файла '" + path("tape.wav") + "'\n");
  ASSERT_NE(report, std::string::npos) << out;
  EXPECT_LT(out.find(kSummary), report) << "the fault is told after the summary";
}

}  // namespace
