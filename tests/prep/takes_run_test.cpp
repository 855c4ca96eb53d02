// Takes of one worn tape merged by the program: each take alone loses bytes in its own
// dropouts, the merge has them all; takes of other tapes are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "prep/tapeprep_test.h"

namespace {

using namespace preptest;
using tapegen::Recording;
using tapegen::Sound;

class TakesRun : public TapeprepTest {
 protected:
  // A play of the tape with the head off it over 40 bits at these bytes, and hiss of its own.
  Sound play(const std::vector<Bytes>& files, Recording recording, std::initializer_list<int> at,
             unsigned seed, const std::string& name, double leadIn = 0.5) {
    recording.response = {200, 4500, 1};
    recording.leadIn = leadIn;
    recording.leadOut = 0.5;
    Sound sound = soundOf(files, recording);
    const double cell = 2 * tapegen::tapeHalfCell(sound.rate);
    for (const int byte : at) {
      const auto& frames = sound.bitSamples[0];
      const auto first = static_cast<std::size_t>(frames[bitOfByte(byte)]);
      const auto last = static_cast<std::size_t>(frames[bitOfByte(byte) + 40]);
      for (std::size_t i = first; i < last; ++i)
        sound.samples[i] *= 1.0 - std::min(1.0, std::min(i - first, last - i) / cell);
    }
    std::mt19937 random(seed);
    for (double& x : sound.samples)
      for (int i = 0; i < 4; ++i) x += 5.0 * (random() / 4294967296.0 - 0.5);
    writeSound(sound, name);
    return sound;
  }
};

TEST_F(TakesRun, DropoutsOfEachTakeAreFilledFromTheOthers) {
  const Bytes file = payload(200, 7);
  // One take at 44.1 kHz mono, the other at 48 kHz stereo.
  play({file}, at(44100), {20, 70, 150}, 1, "a.wav");
  Recording stereo = at(48000);
  stereo.channels.layout = tapegen::Layout::Both;
  play({file}, stereo, {40, 110, 180}, 2, "b.wav");
  for (const char* alone : {"a.wav", "b.wav"}) {
    const BatchResult one = tapeprep({"--json", "--extract=one", alone});
    EXPECT_EQ(one.status, 3) << alone << one.out << one.err;
  }
  const BatchResult merged =
      tapeprep({"--json", "--extract=files", "--output=p.wav", "a.wav", "b.wav"});
  EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
  EXPECT_EQ(readFile("files/01.bin"), file);
  // The merge clean, each take alone suspect.
  EXPECT_EQ(valuesOf(merged.out, "verdict"), (Words{"clean", "suspect", "suspect"})) << merged.out;
  EXPECT_EQ(decode("p.wav"), file);
}

// A take that stops inside the file is open at its end; where another take holds the file
// whole, the merge is whole and clean. Where every take stops early, the merge is open too.
TEST_F(TakesRun, ATakeThatStopsEarlyIsCompletedByAnotherThatHoldsTheWholeFile) {
  const Bytes file = payload(200, 7);
  const auto cut = [&](const Sound& sound, const std::string& name, int byte) {
    std::filesystem::resize_file(
        dir / name, 44 + 2 * static_cast<std::uintmax_t>(sound.bitSamples[0][bitOfByte(byte) + 3]));
  };
  cut(play({file}, at(44100), {30}, 1, "a.wav"), "a.wav", 150);
  const Sound whole = play({file}, at(44100), {90}, 2, "b.wav");
  const BatchResult alone = tapeprep({"--json", "--extract=one", "a.wav"});
  EXPECT_EQ(alone.status, 3);
  EXPECT_NE(alone.out.find("\"open_end\""), std::string::npos) << alone.out;

  const BatchResult merged =
      tapeprep({"--json", "--extract=files", "--output=p.wav", "a.wav", "b.wav"});
  EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
  EXPECT_EQ(readFile("files/01.bin"), file);
  EXPECT_EQ(valuesOf(merged.out, "verdict"), (Words{"clean", "suspect", "suspect"})) << merged.out;

  cut(whole, "b.wav", 170);
  const BatchResult open =
      tapeprep({"--json", "--extract=again", "--output=q.wav", "a.wav", "b.wav"});
  EXPECT_EQ(open.status, 3) << open.out;
  EXPECT_NE(open.out.find("\"open_end\""), std::string::npos) << open.out;
}

// Where the merge is in doubt, the plot draws each take's wave there, one above the other, each
// titled with the take's name; where it is not, the plot is that of one recording.
TEST_F(TakesRun, ThePlotDrawsEachTakeAtThePlaceInDoubt) {
  const Bytes file = payload(200, 7);
  play({file}, at(44100), {20, 70, 150}, 1, "a.wav");
  // The second take begins later on the tape: its charts are drawn on the first take's clock.
  play({file}, at(48000), {40, 110, 150}, 2, "b&c.wav", 1.7);
  const BatchResult doubted =
      tapeprep({"--json", "--extract=files", "--plot=p.svg", "a.wav", "b&c.wav"});
  EXPECT_EQ(doubted.status, 3) << doubted.out << doubted.err;
  const std::string svg = textOf("p.svg");
  for (const char* title : {"Take 1, a.wav: weak here", "Take 2, b&amp;c.wav: weak here"})
    EXPECT_NE(svg.find(title), std::string::npos) << title << "\n" << svg;
  // A wave in each take's chart, beside the prepared recording's.
  long waves = 0;
  for (auto at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1))
    ++waves;
  EXPECT_EQ(waves, 3) << svg;
  const std::string mark = "fill='#cc3311'>0:";
  const auto first = svg.find(mark, svg.find("Place 1 of"));
  ASSERT_NE(first, std::string::npos) << svg;
  const std::string place = svg.substr(first, svg.find('<', first) - first);
  EXPECT_NE(svg.find(place, svg.find("Take 2,")), std::string::npos) << place << "\n" << svg;

  play({file}, at(48000), {40, 110, 180}, 2, "b&c.wav");
  const BatchResult clean = tapeprep({"--extract=again", "--plot=q.svg", "a.wav", "b&c.wav"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(textOf("q.svg").find("Take "), std::string::npos);
}

TEST_F(TakesRun, TakesOfOtherTapesAreRefusedAndNothingIsWritten) {
  play({payload(200, 7)}, at(44100), {}, 1, "a.wav");
  play({payload(200, 8)}, at(44100), {}, 2, "b.wav");
  const BatchResult result = tapeprep({"--extract=files", "--output=p.wav", "a.wav", "b.wav"});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.err.find("not of one tape"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "files/01.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir / "p.wav"));
  const BatchResult twice = tapeprep({"--extract=files", "a.wav", "./a.wav"});
  EXPECT_EQ(twice.status, 1) << twice.err;
}

}  // namespace
