// The real tapeprep, run as a user runs it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/program_test.h"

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

TEST_F(TapeprepRun, UnwritableOutputFolderFailsBeforeAnythingIsLeft) {
  std::vector<float> noise(4410, 0.1f);
  for (std::size_t i = 0; i < noise.size(); i += 2) noise[i] = -0.1f;
  writeSound("tone.wav", noise);
  const BatchResult result = tapeprep({"tone.wav", "no/such/folder/out.wav"}, dir);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err.rfind("tapeprep: ", 0), 0u) << result.err;
}

}  // namespace
