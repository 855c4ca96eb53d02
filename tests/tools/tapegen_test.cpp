// The tapegen tool as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/program_test.h"
#include "tools/tape_frame.h"
#include "tools/tape_signal.h"
#include "tools/tape_text.h"
#include "tools/wave_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

class TapegenTool : public ::testing::Test {
 protected:
  ~TapegenTool() override { fs::remove_all(dir); }

  // Runs the tool with the arguments in the test's folder; returns its exit status.
  int tapegen(const std::string& arguments) {
    const std::string command = "cd '" + dir.string() + "' && '" TAPEGEN_BINARY "' " + arguments +
                                " >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void write(const std::string& name, const Bytes& bytes) {
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  Bytes read(const std::string& name) {
    std::ifstream file(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  std::string textOf(const std::string& name) {
    const Bytes bytes = read(name);
    return {bytes.begin(), bytes.end()};
  }

  fs::path dir = freshTestFolder();
};

TEST_F(TapegenTool, RecordsTextsAndBinaryFilesAsTheLibraryDoes) {
  const Bytes text = {'H', 'I', 0x0D, 0x0A, 0x80, 0x9F, 0x0A};  // "HI", CR LF, "АЯ", LF
  write("in.txt", text);
  ASSERT_EQ(tapegen("--noise 1.5 --jitter=1 --seed=3 in.txt out.wav"), 0) << textOf("stderr.txt");
  tapegen::Frame frame = tapegen::makeFrame(tapegen::tapeText(text), 5);
  tapegen::Tape tape{.jitter = 1, .noise = 1.5, .seed = 3};
  EXPECT_EQ(
      read("out.wav"),
      tapegen::waveFile(tapegen::renderSignal(tapegen::frameBits(frame), tape).samples, 22050));

  const Bytes binary = {0x00, 'a', 0xFF, 0x0A};
  write("in.bin", binary);
  ASSERT_EQ(tapegen("--binary --header=2 --sync=90 --leader=40 --half-cell=20 --rate=44100 "
                    "--amplitude=50 --drift=10 --drift-period=900 --clip=45 - - <in.bin"),
            0)
      << textOf("stderr.txt");
  frame = tapegen::makeFrame(binary, 2);
  frame.sync = 90;
  frame.leaderBits = 40;
  tape = {.halfCell = 20, .amplitude = 50, .drift = 10, .driftPeriod = 900, .clip = 45};
  EXPECT_EQ(
      read("stdout.txt"),
      tapegen::waveFile(tapegen::renderSignal(tapegen::frameBits(frame), tape).samples, 44100));
}

TEST_F(TapegenTool, RefusesWhatItCannotRecord) {
  write("small.txt", {'O', 'K', 0x0A, 'n', 'o'});
  EXPECT_EQ(tapegen("small.txt out.wav"), 1);
  EXPECT_NE(textOf("stderr.txt").find("byte 0x6E at offset 3"), std::string::npos)
      << textOf("stderr.txt");
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
  EXPECT_EQ(tapegen("--binary small.txt out.wav"), 0) << "a binary file may hold any byte";

  EXPECT_EQ(tapegen("missing.txt out.wav"), 1);
  EXPECT_NE(textOf("stderr.txt").find("cannot open 'missing.txt'"), std::string::npos);
  EXPECT_EQ(tapegen("--jitter=6 small.txt x.wav"), 2) << "turns could swap places";
  EXPECT_EQ(tapegen("--noise=loud small.txt x.wav"), 2);
  EXPECT_EQ(tapegen("--sync=256 small.txt x.wav"), 2);
  EXPECT_EQ(tapegen("--speed=2 small.txt x.wav"), 2);
  EXPECT_EQ(tapegen("small.txt"), 2);
  EXPECT_EQ(tapegen("--help"), 0);
  EXPECT_NE(textOf("stdout.txt").find("Usage: tapegen"), std::string::npos);
}

}  // namespace
