#include "prep/resampled_recording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "prep/sound_file.h"
#include "support/program_test.h"

namespace {

class ResampledRecordingTest : public ProgramTest {
 protected:
  // A 16-bit stereo recording: a tone on both channels, a little offset.
  void SetUp() override {
    std::vector<float> frames;
    for (std::size_t i = 0; i < 100000; ++i) {
      const auto s = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * i / 48.3) + 0.02);
      frames.insert(frames.end(), {s, 0.9f * s});
    }
    ASSERT_TRUE(preptest::writeSound(path("tape.wav"), frames, 2, 44100));
    ASSERT_TRUE(reader.open(path("tape.wav")));
    resampling.choice.weights = {0.5f, 0.5f};
    resampling.mean = 0.019;
    resampling.ratio = 12.0 / 24.15;
  }

  // One pass: the whole signal, and the frames of the recording it reports done.
  std::vector<float> pass(prep::ResampledRecording& recording, double* frames = nullptr) {
    std::vector<float> signal;
    double done = 0.0;
    EXPECT_TRUE(recording.pass(
        [&](std::span<const float> b) { signal.insert(signal.end(), b.begin(), b.end()); },
        [&](double n) { done += n; }))
        << recording.error();
    if (frames != nullptr) *frames = done;
    return signal;
  }

  static bool same(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
  }

  // The names in the test's folder.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    return names;
  }

  prep::AudioReader reader;
  prep::Resampling resampling;
};

// The passes after the first read the copy, not the recording: the recording cut short after
// the first pass changes nothing, to the bit.
TEST_F(ResampledRecordingTest, EveryPassAfterTheFirstReadsTheSameSignalFromItsCopy) {
  {
    prep::ResampledRecording recording(reader, resampling);
    recording.keepBeside(path("out.wav"));
    double frames = 0.0;
    const std::vector<float> first = pass(recording, &frames);
    EXPECT_NEAR(static_cast<double>(first.size()), 100000 * resampling.ratio, 2.0);
    EXPECT_EQ(frames, 100000.0);
    EXPECT_EQ(files().size(), 2u);  // the recording and the copy
    ASSERT_EQ(::truncate(path("tape.wav").c_str(), 1000), 0);
    for (int again = 0; again < 2; ++again) {
      EXPECT_TRUE(same(pass(recording, &frames), first));
      EXPECT_NEAR(frames, 100000.0, 4.0);  // the resampled samples over the ratio
    }
  }
  EXPECT_EQ(files(), std::vector<std::string>{"tape.wav"});
}

// Without a copy each pass makes the signal from the recording again, just the same.
TEST_F(ResampledRecordingTest, WithoutACopyEachPassReadsTheRecordingAgain) {
  for (const std::string beside : {"", "no/such/folder/out.wav"}) {
    prep::ResampledRecording recording(reader, resampling);
    if (!beside.empty()) recording.keepBeside(path(beside));
    const std::vector<float> first = pass(recording);
    EXPECT_EQ(files(), std::vector<std::string>{"tape.wav"});
    EXPECT_TRUE(same(pass(recording), first)) << beside;
  }
}

}  // namespace
