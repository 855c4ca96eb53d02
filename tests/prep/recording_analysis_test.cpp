/*
 * Checks what is measured from a recording before it is prepared: the half cell, the leaders, the
 * level, the noise, the third harmonic and the weights of the channels. Most tests synthesise a
 * tape with known properties, write it as tape.wav in the test's folder and analyse that file, so
 * the expected values follow from the numbers put in. record() has to come before analyse(), and a
 * later recording replaces the earlier one. The last test needs no file and feeds a noisy tone
 * straight to the power measurement.
 */
#include "prep/recording_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "prep/leader_tone.h"
#include "prep/sound_file.h"
#include "prep/stage_run.h"
#include "support/program_test.h"
#include "tools/recording.h"
#include "tools/sound_file.h"
#include "tools/tape_frame.h"
#include "tools/tape_signal.h"

namespace {

using preptest::tapeWave;
using preptest::writeSound;

class RecordingAnalysisTest : public ProgramTest {
 protected:
  // A tape of one file at `halfCell` samples, as the card's channels hold it: each
  // channel's wave is the tape's times its factor (0 for a channel without it), and each
  // has the card's own hiss.
  void record(double halfCell, const std::vector<float>& factors, int rate = 44100) {
    // 97 is odd, so the first 256 bytes are all different and the data holds a mix of bits rather
    // than one steady tone.
    std::vector<std::uint8_t> payload(300);
    for (std::size_t i = 0; i < payload.size(); ++i)
      payload[i] = static_cast<std::uint8_t>(i * 97 + 5);
    tapegen::Tape tape;
    tape.halfCell = halfCell;
    const tapegen::Signal signal =
        tapegen::renderSignal(tapegen::frameBits(tapegen::makeFrame(payload, 4)), tape);
    const std::vector<float> wave = tapeWave(signal, tape.amplitude, 0.5f);
    std::mt19937 random(11);
    std::normal_distribution<float> hiss(0.0f, 0.002f);
    std::vector<float> frames;
    // Samples are interleaved frame by frame, and the hiss is drawn anew for each one, so the
    // noise of two channels is independent even where their tape signal is the same.
    for (const float s : wave)
      for (const float f : factors) frames.push_back(s * f + hiss(random));
    ASSERT_TRUE(writeSound(path("tape.wav"), frames, static_cast<int>(factors.size()), rate));
  }

  // With -1 the analysis chooses the channels itself; otherwise `forced` is a channel counted from
  // 0, so 1 is the right one.
  prep::RecordingAnalysis analyse(int forced = -1) {
    prep::Recording recording(path("tape.wav"));
    recording.load();
    prep::Progress none;
    return prep::analyseRecording(recording, forced, 2, none);
  }
};

TEST_F(RecordingAnalysisTest, HalfCellFromTheLeaderAtAnyRate) {
  for (const double halfCell : {12.0, 24.0, 26.1224, 9.5, 40.0}) {
    record(halfCell, {1.0f});
    const prep::RecordingAnalysis a = analyse();
    // The tolerance is relative, one part in ten thousand: 0.0012 samples at 12 and 0.004 at 40.
    EXPECT_NEAR(a.halfCell, halfCell, 1e-4 * halfCell) << halfCell;
    ASSERT_EQ(a.leaders.size(), 1u);
    EXPECT_NEAR(a.level, 0.5, 0.02);
    // A tone of peak 0.5 has a power of 0.125, and hiss of 0.002 has 0.000004, which would give
    // about 45 dB; the bound leaves 10 dB for the other errors.
    EXPECT_GT(a.snrDb, 35.0);
    EXPECT_EQ(a.clipped, 0.0);
    EXPECT_FALSE(prep::writtenInEdges(a)) << a.thirdHarmonic;
  }
}

TEST_F(RecordingAnalysisTest, AWaveOfEdgesShowsItsThirdHarmonic) {
  tapegen::Recording recording;
  recording.rate = 44100;
  recording.tape.halfCell = tapegen::tapeHalfCell(44100);
  recording.tape.edges = true;
  std::vector<std::uint8_t> payload(300, 0x5A);
  const auto bits = tapegen::frameBits(tapegen::makeFrame(payload, 4));
  writeFile("tape.wav",
            tapegen::soundFile(tapegen::record({bits}, recording), tapegen::Encoding::Signed16));
  const prep::RecordingAnalysis a = analyse();
  // A square wave's third harmonic has a third of the amplitude of its fundamental.
  EXPECT_NEAR(a.thirdHarmonic, 1.0 / 3.0, 0.05);
  EXPECT_TRUE(prep::writtenInEdges(a));
}

// The leader lies across two pieces of the pass; the tone of the data outweighs it.
TEST_F(RecordingAnalysisTest, ALeaderIsOneAcrossPiecesAndNotOutweighedByAlternatingBits) {
  tapegen::Recording recording;
  // The leader begins about 3000 samples before the cut at 131072. Its 512 intervals of 12 samples
  // take 6144, so roughly half of it lies on either side. Counted as two leaders, or cut at the
  // seam, it would fail the checks below.
  recording.leadIn = ((1 << 17) - 3000) / recording.rate;
  const auto bits = tapegen::frameBits(tapegen::makeFrame(std::vector<std::uint8_t>(300, 0x55), 4));
  writeFile("tape.wav",
            tapegen::soundFile(tapegen::record({bits}, recording), tapegen::Encoding::Signed16));
  const prep::RecordingAnalysis a = analyse();
  EXPECT_NEAR(a.halfCell, 12.0, 1e-3);
  ASSERT_EQ(a.leaders.size(), 1u);
  EXPECT_NEAR(a.leaders[0].intervals, 2 * 256, 3);
  EXPECT_NEAR(a.leaders[0].halfCell(), 12.0, 0.01);
}

// `factors` is what each channel holds of the tape, `weights` what the analysis should multiply it
// by, in the same order.
struct Layout {
  const char* name;
  std::vector<float> factors;
  int forced;
  std::vector<float> weights;
};

TEST_F(RecordingAnalysisTest, ChannelsThatCarryTheTapeAreChosenAndTheirSignsAligned) {
  // The sizes of the weights add up to 1 in each layout, so the sum keeps the tape's level: with
  // the right channel inverted, 0.5 * s - 0.5 * (-s) is s again. A channel at 0.02 carries the
  // tape too, but is left out.
  const Layout layouts[] = {
      {"Mono", {1.0f}, -1, {1.0f}},
      {"LeftOnly", {1.0f, 0.0f}, -1, {1.0f, 0.0f}},
      {"RightOnly", {0.0f, 1.0f}, -1, {0.0f, 1.0f}},
      {"Both", {1.0f, 1.0f}, -1, {0.5f, 0.5f}},
      {"RightInverted", {1.0f, -1.0f}, -1, {0.5f, -0.5f}},
      {"RightFaint", {1.0f, 0.02f}, -1, {1.0f, 0.0f}},
      {"ChosenByTheUser", {1.0f, 1.0f}, 1, {0.0f, 1.0f}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    record(24.0, layout.factors);
    const prep::RecordingAnalysis a = analyse(layout.forced);
    EXPECT_EQ(a.choice.weights, layout.weights);
    EXPECT_NEAR(a.halfCell, 24.0, 1e-3);
  }
}

TEST(LeaderSnr, NoiseAgainstTheLeadersTone) {
  for (const double sigma : {0.003, 0.01, 0.03, 0.1}) {
    std::mt19937 random(3);
    std::normal_distribution<float> hiss(0.0f, static_cast<float>(sigma));
    std::vector<float> x = preptest::cosine(20000, 24.0, 0.5);
    for (float& s : x) s += hiss(random);
    // The power of a sine of peak 0.5 is 0.5 * 0.5 / 2 = 0.125, and that of the noise is sigma
    // squared: about 41 dB at 0.003 and 11 dB at 0.1.
    const double expected = 10 * std::log10(0.125 / (sigma * sigma));
    prep::TonePower tone;
    tone.add(x, 12.0);
    EXPECT_NEAR(tone.snrDb(), expected, 1.0) << sigma;
  }
}

}  // namespace
