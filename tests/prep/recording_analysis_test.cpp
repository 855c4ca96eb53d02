#include "prep/recording/recording_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "prep/recording/leader_tone.h"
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
  // has the card's own hiss and a DC offset that grows with its number.
  static constexpr float kDcStep = 0.01f;
  void record(double halfCell, const std::vector<float>& factors, int rate = 44100) {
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
    for (const float s : wave)
      for (std::size_t c = 0; c < factors.size(); ++c)
        frames.push_back(s * factors[c] + hiss(random) + kDcStep * static_cast<float>(c + 1));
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
    // The DC is that of the chosen signal: of each channel, as it is weighed.
    double dc = 0.0;
    for (std::size_t c = 0; c < a.choice.weights.size(); ++c)
      dc += a.choice.weights[c] * kDcStep * static_cast<double>(c + 1);
    EXPECT_NEAR(a.mean, dc, 1e-4);
  }
}

// What is around the tape: silence before and after it (the deck's hiss alone), channels
// that are silent, the channel that holds it, and how loud it was recorded.
struct Surroundings {
  const char* name;
  double silence = 0.0;  // seconds before and after
  int silentChannels = 0;
  bool tapeLast = false;  // in the last channel rather than the first
  float gain = 1.0f;      // of the whole recording, the hiss included
};

class FiguresTest : public RecordingAnalysisTest {
 protected:
  // A tape of 22050 Hz with a hiss and a middle that wanders by `drift` (full scale) about a
  // DC of `dc`, as a sound card records it with what is around it.
  void recordIn(const Surroundings& s, double drift = 0.0, double dc = 0.0) {
    dc_ = 0.0;
    constexpr int kRate = 22050;
    std::vector<std::uint8_t> payload(200);
    for (std::size_t i = 0; i < payload.size(); ++i)
      payload[i] = static_cast<std::uint8_t>(i * 31 + 7);
    tapegen::Tape tape;
    const tapegen::Signal signal =
        tapegen::renderSignal(tapegen::frameBits(tapegen::makeFrame(payload, 4)), tape);
    std::vector<float> wave(static_cast<std::size_t>(s.silence * kRate), 0.0f);
    for (const float x : tapeWave(signal, tape.amplitude, 0.5f)) wave.push_back(x);
    wave.resize(wave.size() + static_cast<std::size_t>(s.silence * kRate), 0.0f);
    std::mt19937 random(5);
    std::normal_distribution<float> hiss(0.0f, 0.004f);
    const auto channels = static_cast<std::size_t>(s.silentChannels + 1);
    const std::size_t tapeAt = s.tapeLast ? channels - 1 : 0;
    std::vector<float> frames(wave.size() * channels, 0.0f);
    // The middle wanders where the tape is, which may be in a later piece of the pass.
    const auto tapeFrom = static_cast<double>(s.silence * kRate);
    for (std::size_t i = 0; i < wave.size(); ++i) {
      const double t = (static_cast<double>(i) - tapeFrom) / kRate;
      const double middle = dc + (t >= 0.0 ? drift * std::sin(2 * std::numbers::pi * t) : 0.0);
      frames[i * channels + tapeAt] =
          s.gain * (wave[i] + hiss(random) + static_cast<float>(middle));
      dc_ += frames[i * channels + tapeAt] / static_cast<double>(wave.size());
    }
    ASSERT_TRUE(writeSound(path("tape.wav"), frames, static_cast<int>(channels), kRate));
  }

  double dc_ = 0.0;  // of the channel that holds the tape, as its samples have it
};

// The SNR and the wander are those of the tape as the chosen signal carries it: silence and
// silent channels around it, and the level it was recorded at, change neither.
TEST_F(FiguresTest, TheSameTapeReadsTheSameWhateverIsAroundIt) {
  recordIn({"Alone"}, 0.01);
  const prep::RecordingAnalysis alone = analyse();
  // The hiss within the tape's band, from a third of the lowest fundamental (a cycle in four
  // half cells) to six times it, against the leader's tone, a cosine of 0.5.
  const double band = 2 * (6.0 - 1.0 / 3.0) * 0.25 / 12.0;
  EXPECT_NEAR(alone.snrDb, 10 * std::log10(0.125 / (0.004 * 0.004 * band)), 1.0);
  // A middle that wanders by 0.01 either way, against a tape of 0.5.
  EXPECT_NEAR(alone.wander, 0.02, 0.003);

  // With a DC offset, and in more than one piece of the pass.
  constexpr double kDc = 0.02;
  const Surroundings around[] = {
      {"SilenceAround", 7.0},
      {"SilentChannels", 0.0, 32},
      {"SilentChannelsBeforeIt", 0.5, 63, true},
      {"Quieter", 1.0, 1, false, 0.1f},
  };
  for (const Surroundings& s : around) {
    SCOPED_TRACE(s.name);
    recordIn(s, 0.01, kDc);
    const prep::RecordingAnalysis a = analyse();
    EXPECT_NEAR(a.snrDb, alone.snrDb, 0.3);
    EXPECT_NEAR(a.wander, alone.wander, 0.002);
    EXPECT_NEAR(a.mean, dc_, 1e-4);
  }
}

// The leaders' wave against all that is not their steady tone, within the tape's band: a
// clean tone reads high at any half cell, and noise counts as far as it lies in the band.
TEST(LeaderSnr, NoiseWithinTheTapesBand) {
  constexpr double kHalfCell = 12.0, kTone = 0.125;  // the power of a cosine of 0.5
  std::mt19937 random(3);
  std::normal_distribution<double> normal;
  const auto white = [&](double sigma) { return sigma * normal(random); };
  struct Row {
    const char* name;
    double halfCell;
    std::function<double(std::size_t)> noise;
    double lowestDb, highestDb;  // within the band
    double fullBandDb;           // over the whole band (at least, from 90 dB on); 0: not checked
  };
  const double band = 2 * (6.0 - 1.0 / 3.0) * 0.25 / kHalfCell;
  const double hissDb = 10 * std::log10(kTone / (0.01 * 0.01));
  const Row rows[] = {
      {"Clean", kHalfCell, [](std::size_t) { return 0.0; }, 100.0, 120.0, 100.0},
      {"CleanAtNoWholeNumberOfSamples", 13.0612, [](std::size_t) { return 0.0; }, 90.0, 120.0,
       90.0},
      {"WhiteHiss", kHalfCell, [&](std::size_t) { return white(0.01); },
       hissDb - 10 * std::log10(band) - 1.0, hissDb - 10 * std::log10(band) + 1.0, hissDb},
      {"HumBelowTheBand", kHalfCell,
       [](std::size_t i) { return 0.05 * std::sin(2 * std::numbers::pi * i / 1000.0); }, 40.0,
       120.0, 0.0},
      {"WhistleAboveTheBand", kHalfCell,
       [](std::size_t i) { return 0.05 * std::sin(2 * std::numbers::pi * 0.4 * i); }, 60.0, 120.0,
       10 * std::log10(kTone / (0.05 * 0.05 / 2))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<float> x = preptest::cosine(20000, 2 * row.halfCell, 0.5);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += static_cast<float>(row.noise(i));
    prep::TonePower tone;
    tone.add(x, row.halfCell);
    EXPECT_GE(tone.snrDb(), row.lowestDb);
    EXPECT_LE(tone.snrDb(), row.highestDb);
    if (row.fullBandDb == 0.0) continue;
    if (row.fullBandDb < 90.0)
      EXPECT_NEAR(tone.fullBandSnrDb(), row.fullBandDb, 1.0);
    else
      EXPECT_GE(tone.fullBandSnrDb(), row.fullBandDb);
  }
}

}  // namespace
