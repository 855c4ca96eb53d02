// The real tapeprep, run as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "prep/sound_file.h"
#include "support/batch_run.h"
#include "support/program_test.h"
#include "tools/tape_frame.h"
#include "tools/tape_signal.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

BatchResult tapeprep(const std::vector<std::string>& words, const std::filesystem::path& dir) {
  return runBatchOf(TAPEPREP_BINARY, words, dir, std::chrono::seconds(60));
}

class TapeprepRun : public ProgramTest {
 protected:
  // A 16-bit mono recording of the samples (full scale ±1).
  void writeSound(const std::string& name, const std::vector<float>& samples, int rate = 44100) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path(name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
  }
  // The names in the test's folder.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(TapeprepRun, HelpVersionAndWrongWords) {
  const BatchResult help = tapeprep({"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tapeprep [OPTION]... RECORDING OUTPUT.wav\n", 0), 0u);
  EXPECT_EQ(help.err, "");
  const BatchResult version = tapeprep({"--version"}, dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("tapeprep ", 0), 0u);
  for (const auto& words :
       std::vector<std::vector<std::string>>{{}, {"a.wav"}, {"--no-such", "a", "b"}}) {
    const BatchResult wrong = tapeprep(words, dir);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err.rfind("tapeprep: ", 0), 0u) << wrong.err;
    EXPECT_NE(wrong.err.find("Try 'tapeprep --help' for more information."), std::string::npos);
  }
}

struct BadInput {
  std::string name;
  std::string recording;  // what the test's folder holds as in.wav, made by the case
  std::vector<std::string> words;
  std::string message;  // after "tapeprep: "
};

TEST_F(TapeprepRun, BadInputFailsWithAReasonAndLeavesNoFile) {
  writeFile("notes.txt", Bytes(2000, 'a'));
  writeFile("empty.wav", {});
  writeSound("silent.wav", std::vector<float>(44100, 0.0f));
  // Hiss and a steady tone: sound, but no stretch where a tape repeats one bit.
  std::vector<float> noise(88200);
  unsigned seed = 1;
  for (float& s : noise) {
    seed = seed * 1103515245u + 12345u;
    s = static_cast<float>((seed >> 16) % 2001) / 4000.0f - 0.25f;
  }
  writeSound("noise.wav", noise);
  const BadInput cases[] = {
      {"NotSound",
       "notes.txt",
       {"notes.txt", "out.wav"},
       "notes.txt: not a recording that can be read ("},
      {"Empty", "empty.wav", {"empty.wav", "out.wav"}, "empty.wav: the file is empty"},
      {"Missing", "", {"gone.wav", "out.wav"}, "gone.wav: No such file or directory"},
      {"Silent", "silent.wav", {"silent.wav", "out.wav"}, "silent.wav: the recording is silent"},
      {"NoLeader", "noise.wav", {"noise.wav", "out.wav"}, "noise.wav: no leader found: "},
      {"OutputIsTheRecording",
       "noise.wav",
       {"noise.wav", "noise.wav"},
       "noise.wav: the output would overwrite the recording itself"},
      {"OutputIsTheRecordingByAnotherName",
       "noise.wav",
       {"noise.wav", "./noise.wav"},
       "./noise.wav: the output would overwrite the recording itself"},
      {"NoSuchChannel",
       "noise.wav",
       {"--channel=3", "noise.wav", "out.wav"},
       "noise.wav: has no channel 3 (it has 1)"},
  };
  const std::vector<std::string> before = files();
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    const BatchResult result = tapeprep(c.words, dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("tapeprep: " + c.message, 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line";
    EXPECT_EQ(files(), before) << "nothing written, nothing left behind";
  }
  EXPECT_EQ(readFile("noise.wav").size(), 88200u * 2 + 44);
}

TEST_F(TapeprepRun, OutputThatCannotBeWrittenFailsAtOnce) {
  std::vector<float> tone(4410, 0.1f);
  for (std::size_t i = 0; i < tone.size(); i += 2) tone[i] = -0.1f;
  writeSound("tone.wav", tone);
  std::filesystem::create_directory(dir / "folder.wav");
  const std::vector<std::string> before = files();
  const struct {
    std::string output, message;
  } cases[] = {
      {"no/such/folder/out.wav",
       "cannot create a file in 'no/such/folder': No such file or directory"},
      {"folder.wav", "folder.wav: Is a directory"},
      {
          "out.wav",
          "",
      },  // with a plot that cannot be written
  };
  for (const auto& c : cases) {
    std::vector<std::string> words{"tone.wav", c.output};
    std::string message = c.message;
    if (message.empty()) {
      words.push_back("--plot=no/such/plot.svg");
      message = "cannot create a file in 'no/such': No such file or directory";
    }
    const BatchResult result = tapeprep(words, dir);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "tapeprep: " + message + "\n");
    EXPECT_EQ(files(), before);
  }
}

// Starts tapeprep and ends it with `signal` as soon as it has a temporary file; returns the
// wait status, or -1 when no temporary file showed within the limit.
int interrupted(const std::vector<std::string>& words, const std::filesystem::path& dir,
                int signal) {
  const int null = ::open("/dev/null", O_WRONLY);
  const pid_t child = startBatchOf(TAPEPREP_BINARY, words, dir, null, null);
  ::close(null);
  if (child < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      seen |= entry.path().filename().string().rfind(".out.wav.", 0) == 0;
    if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(child, seen ? signal : SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return seen ? status : -1;
}

TEST_F(TapeprepRun, InterruptedRunLeavesNoFile) {
  std::vector<std::uint8_t> payload(6000);
  for (std::size_t i = 0; i < payload.size(); ++i)
    payload[i] = static_cast<std::uint8_t>(i * 131 + 7);
  tapegen::Tape tape;
  tape.halfCell = 24.0;
  const tapegen::Signal signal =
      tapegen::renderSignal(tapegen::frameBits(tapegen::makeFrame(payload, 4)), tape);
  std::vector<float> frames;
  for (const float s : preptest::tapeWave(signal, tape.amplitude, 0.5f))
    frames.insert(frames.end(), {s, s});
  ASSERT_TRUE(preptest::writeSound(path("tape.wav"), frames, 2, 44100));
  const std::vector<std::string> before = files();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const int status = interrupted({"tape.wav", "out.wav"}, dir, signal);
    ASSERT_NE(status, -1) << "tapeprep never began to write";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(files(), before) << signal;
  }
}

}  // namespace
