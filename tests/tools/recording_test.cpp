// The effects of a recording, each measured on the sound it makes.
#include "tools/recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "tools/sample_format.h"
#include "tools/signal_measure.h"
#include "tools/tape_frame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using tapegen::Recording;
using tapegen::Sound;

Recording at(double rate) {
  Recording recording;
  recording.rate = rate;
  recording.tape.halfCell = tapegen::tapeHalfCell(rate);
  return recording;
}

std::vector<double> channelOf(const Sound& sound, int channel) {
  std::vector<double> samples;
  for (std::size_t n = 0; n < sound.frames(); ++n)
    samples.push_back(sound.samples[n * static_cast<std::size_t>(sound.channels) +
                                    static_cast<std::size_t>(channel)]);
  return samples;
}

// A leader of zeros: a minimum for every bit and a maximum between, a half-cell apart.
Bytes leader(std::size_t bits) { return Bytes(bits, 0); }

Bytes someFile() {
  Bytes payload;
  for (int i = 0; i < 40; ++i) payload.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  return tapegen::frameBits(tapegen::makeFrame(payload, 4));
}

// The level of `sound` against `clean` (the same tape without the effect) at every sample
// where the clean wave stands well away from the middle, else NaN.
std::vector<double> levelAgainst(const std::vector<double>& sound,
                                 const std::vector<double>& clean) {
  std::vector<double> level(sound.size(), std::nan(""));
  for (std::size_t n = 0; n < sound.size(); ++n)
    if (std::abs(clean[n]) > 20) level[n] = sound[n] / clean[n];
  return level;
}

struct SpeedCase {
  const char* name;
  tapegen::SpeedVariation wow, flutter;
};
void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class TapeSpeed : public ::testing::TestWithParam<SpeedCase> {};

// The wave crosses the middle once every half-cell of tape: the distance between two
// crossings tells the speed there.
TEST_P(TapeSpeed, TheWaveRunsFastAndSlowAsTheKnobsSay) {
  const SpeedCase& c = GetParam();
  Recording recording = at(44100);
  recording.wow = c.wow;
  recording.flutter = c.flutter;
  const Sound sound = tapegen::record({leader(7500)}, recording);
  const std::vector<double>& x = sound.samples;

  std::vector<double> crossings;
  for (std::size_t n = 0; n + 1 < x.size(); ++n)
    if ((x[n] < 0) != (x[n + 1] < 0)) crossings.push_back(n + x[n] / (x[n] - x[n + 1]));
  std::vector<double> times, deviations;
  const double seconds = 8;  // whole periods of every rate below
  for (std::size_t j = 1; j + 1 < crossings.size(); ++j) {
    const double t = (crossings[j] + crossings[j + 1]) / 2;
    if (t >= seconds * recording.rate) break;
    times.push_back(t);
    deviations.push_back(recording.tape.halfCell / (crossings[j + 1] - crossings[j]) - 1);
  }
  ASSERT_GT(times.size(), 10000u);

  // Each variation, its depth and rate, found in the speed; nothing else is left over.
  std::vector<double> rest = deviations;
  for (const tapegen::SpeedVariation& v : {c.wow, c.flutter}) {
    const double omega = 2 * std::numbers::pi * v.hertz / recording.rate;
    double s = 0, co = 0;
    for (std::size_t j = 0; j < times.size(); ++j) {
      s += deviations[j] * std::sin(omega * times[j]);
      co += deviations[j] * std::cos(omega * times[j]);
    }
    const double depth = 2 * std::hypot(s, co) / static_cast<double>(times.size());
    EXPECT_NEAR(depth * 100, v.percent, 0.02 * v.percent + 0.001) << v.hertz << " Hz";
    const double phase = std::atan2(co, s);
    for (std::size_t j = 0; j < times.size(); ++j)
      rest[j] -= depth * std::sin(omega * times[j] + phase);
  }
  EXPECT_LT(measure::rms(rest), 2e-4);

  // The record of the bits follows the tape: each bit's sample is the wave's minimum there.
  const std::vector<std::int32_t>& bits = sound.bitSamples.front();
  ASSERT_EQ(bits.size(), 7500u);
  for (std::size_t i = 1; i + 1 < bits.size(); ++i) {
    const auto b = static_cast<std::size_t>(bits[i]);
    ASSERT_LE(x[b], x[b - 1]) << "bit " << i;
    ASSERT_LE(x[b], x[b + 1]) << "bit " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Recording, TapeSpeed,
                         ::testing::Values(SpeedCase{"Steady", {0, 1}, {0, 20}},
                                           SpeedCase{"WowOfOnePercent", {1, 0.5}, {0, 20}},
                                           SpeedCase{"FlutterAtSixtyHertz", {0, 1}, {0.3, 60}},
                                           SpeedCase{"WowAndFlutter", {0.4, 2}, {0.1, 20}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Recording, DropoutsAreAsDeepAndAsLongAsTheKnobsSay) {
  Recording recording = at(44100);
  const std::vector<double> clean = tapegen::record({leader(3000)}, recording).samples;
  recording.dropouts = {.perSecond = 2, .length = 10, .depth = 20};
  const Sound sound = tapegen::record({leader(3000)}, recording);
  const std::vector<double> level = levelAgainst(sound.samples, clean);

  // About two a second, over 3.3 seconds.
  ASSERT_GE(sound.dropouts.size(), 3u);
  ASSERT_LE(sound.dropouts.size(), 14u);
  const double halfDepth = std::pow(10.0, -10.0 / 20);
  std::size_t n = 0;
  for (const tapegen::Dropout& dropout : sound.dropouts) {
    if (dropout.start + dropout.length > static_cast<double>(level.size())) break;
    EXPECT_DOUBLE_EQ(dropout.length, 441);
    // Full level up to the dip, then below half the depth (in dB) for 10 ms, -20 dB at most.
    double first = -1, last = -1, lowest = 1;
    for (; n < level.size() && n < dropout.start + dropout.length + 200; ++n) {
      if (std::isnan(level[n])) continue;
      if (n + 200 < dropout.start) {
        ASSERT_NEAR(level[n], 1.0, 1e-12) << n;
      }
      lowest = std::min(lowest, level[n]);
      if (level[n] < halfDepth) {
        if (first < 0) first = static_cast<double>(n);
        last = static_cast<double>(n);
      }
    }
    EXPECT_NEAR(measure::decibels(lowest), -20, 0.01);
    EXPECT_NEAR(first, dropout.start, 4);
    EXPECT_NEAR(last, dropout.start + dropout.length, 4);
  }
}

TEST(Recording, GainControlPumpsAfterADropout) {
  Recording recording = at(22050);
  const std::vector<double> clean = tapegen::record({leader(6000)}, recording).samples;
  recording.dropouts = {.perSecond = 0.5, .length = 300, .depth = 20};
  recording.gainControl = {.release = 100, .attack = 5, .range = 20};
  const Sound sound = tapegen::record({leader(6000)}, recording);
  const std::vector<double> level = levelAgainst(sound.samples, clean);
  auto levelNear = [&](double n) {
    for (auto at = static_cast<std::size_t>(n); at < level.size(); ++at)
      if (!std::isnan(level[at])) return level[at];
    return std::nan("");
  };
  const double ms = recording.rate / 1000;

  // It starts with the gain all the way up, and brings it down within a few attacks.
  EXPECT_NEAR(levelNear(0), 10, 0.5);
  const tapegen::Dropout* dropout = nullptr;
  for (const tapegen::Dropout& each : sound.dropouts)
    if (each.start > 500 * ms && each.start + each.length + 300 * ms < level.size()) {
      dropout = &each;
      break;
    }
  ASSERT_NE(dropout, nullptr);
  EXPECT_NEAR(levelNear(dropout->start - 50 * ms), 1, 0.03);
  // In the dropout the gain comes back up, by the end nearly to the healthy level...
  const double end = dropout->start + dropout->length;
  EXPECT_GT(levelNear(end - 10 * ms), 0.7);
  // ...so the tape comes back far too loud, and the level settles after some attacks.
  EXPECT_GT(levelNear(end + 1 * ms), 3);
  EXPECT_NEAR(levelNear(end + 60 * ms), 1, 0.05);
}

struct HissCase {
  const char* name;
  tapegen::Hiss hiss;
  double fallOverFourOctaves;  // dB from 200 Hz to 3200 Hz
};
void PrintTo(const HissCase& c, std::ostream* os) { *os << c.name; }

class CardHiss : public ::testing::TestWithParam<HissCase> {};

TEST_P(CardHiss, HasItsLevelAndItsColour) {
  const HissCase& c = GetParam();
  Recording recording = at(44100);
  recording.leadIn = 10;  // hiss alone
  recording.tape.noise = c.hiss.white;
  recording.pinkNoise = c.hiss.pink;
  recording.brownNoise = c.hiss.brown;
  const Sound sound = tapegen::record({leader(8)}, recording);
  const std::vector<double> hiss(sound.samples.begin(), sound.samples.begin() + 10 * 44100);
  EXPECT_NEAR(measure::rms(hiss), 4.0, 0.3);
  // The density over a band of the same width in octaves at each end, so that one bin's
  // chance matters little.
  auto band = [&](double hertz) {
    double power = 0;
    for (int k = -3; k <= 4; ++k)
      power += std::pow(
          10.0, measure::densityAt(hiss, hertz * (1 + 0.05 * k), 44100, 0, hiss.size()) / 10);
    return 10 * std::log10(power);
  };
  EXPECT_NEAR(band(200) - band(3200), c.fallOverFourOctaves, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Recording, CardHiss,
                         ::testing::Values(HissCase{"White", {.white = 4}, 0},
                                           HissCase{"Pink", {.pink = 4}, 12.04},
                                           HissCase{"Brown", {.brown = 4}, 24.08}),
                         [](const auto& info) { return std::string(info.param.name); });

class MainsHum : public ::testing::TestWithParam<double> {};

TEST_P(MainsHum, HasItsFrequencyAndWeakerHarmonics) {
  const double mains = GetParam();
  Recording recording = at(22050);
  recording.leadIn = 2;
  recording.hum = {.level = 6, .hertz = mains};
  const Sound sound = tapegen::record({leader(8)}, recording);
  for (int k = 1; k <= 6; ++k) {
    const measure::Sine sine = measure::sineAt(sound.samples, k * mains, recording.rate, 0,
                                               measure::periodsOf(k * mains, k * mains, 22050));
    EXPECT_NEAR(sine.amplitude, k <= 5 ? 6.0 / k : 0.0, 0.01) << "harmonic " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Recording, MainsHum, ::testing::Values(50.0, 60.0),
                         [](const auto& info) { return std::to_string(int(info.param)) + "Hz"; });

TEST(Recording, PolarityAndOffsetActOnTheWholeInput) {
  Recording recording = at(22050);
  recording.tape.noise = 2;
  recording.pinkNoise = 1;
  recording.hum = {.level = 3};
  const std::vector<double> plain = tapegen::record({someFile()}, recording).samples;
  recording.inverted = true;
  recording.dcOffset = 60;
  const std::vector<double> turned = tapegen::record({someFile()}, recording).samples;
  ASSERT_EQ(turned.size(), plain.size());
  for (std::size_t n = 0; n < plain.size(); ++n) ASSERT_DOUBLE_EQ(turned[n], 60 - plain[n]) << n;

  // An offset that takes the wave past full scale clips it there.
  int top = 0, lowest = 255;
  for (const double steps : turned) {
    const std::int32_t code = tapegen::integerSample(steps, tapegen::Encoding::Unsigned8);
    top += code == 255;
    lowest = std::min(lowest, code);
  }
  EXPECT_GT(top, 100);
  EXPECT_GT(lowest, 128 + 60 - 100 - 15);
}

TEST(Recording, SteadyDropoutsComeOnceInEveryStretch) {
  const auto where = tapegen::placeDropouts({.perSecond = 20, .steady = true}, 50'000, 1000, 1);
  ASSERT_EQ(where.size(), 1000u);
  for (std::size_t i = 0; i < where.size(); ++i) {
    const double into = where[i].start - 50.0 * static_cast<double>(i);
    ASSERT_TRUE(into >= 0 && into + where[i].length < 50) << i;
  }
  EXPECT_NE(where[1].start - where[0].start, where[2].start - where[1].start);
}

TEST(Recording, EdgesHoldTheLevelAndThroughAHighPassPeakEarly) {
  const Bytes bits = someFile();
  Recording recording = at(44100);
  recording.tape.edges = true;
  const Sound square = tapegen::record({bits}, recording);
  // Each level is held from halfway after the turn before to halfway to the turn after.
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const auto b = static_cast<std::size_t>(square.bitSamples[0][i]);
    for (std::size_t n = b - 11; n <= b + 11; ++n)
      ASSERT_EQ(square.samples[n], bits[i] ? 100.0 : -100.0) << "bit " << i << " sample " << n;
  }

  // A deck's high-pass lets the level sag after every edge: in the leader the lowest
  // points move to the edges, away from the turns, while those of smooth waves stay near.
  recording.response = {.highPass = 300, .lowPass = 5000};
  for (const bool edges : {false, true}) {
    recording.tape.edges = edges;
    const Sound sound = tapegen::record({bits}, recording);
    for (std::size_t i = 100; i < 250; ++i) {
      const auto b = sound.bitSamples[0][i];
      const auto from = sound.samples.begin() + b - 12, to = sound.samples.begin() + b + 12;
      const auto lowest =
          static_cast<std::int32_t>(std::min_element(from, to) - sound.samples.begin());
      if (edges)
        ASSERT_LT(lowest, b - 6) << "bit " << i;
      else
        ASSERT_NEAR(lowest, b, 3) << "bit " << i;
    }
  }
}

TEST(Recording, EdgesAtTheTurnsRiseForAOneAndFallForAZero) {
  const Bytes bits = someFile();
  Recording recording = at(44100);
  recording.tape.edgesAtTurns = true;
  recording.leadIn = recording.leadOut = 0.01;
  const Sound square = tapegen::record({bits}, recording);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const auto b = static_cast<std::size_t>(square.bitSamples[0][i]);
    const double after = bits[i] ? 100.0 : -100.0;
    for (std::size_t k = 1; k <= (i == 0 ? 11 : 23); ++k) {
      ASSERT_EQ(square.samples[b - k], -after) << "bit " << i;
      ASSERT_EQ(square.samples[b + k], after) << "bit " << i;
    }
  }
  EXPECT_EQ(square.samples.front(), 0);
  EXPECT_EQ(square.samples.back(), 0);
}

// No mix of the channels lowers the hiss, whichever way round the right one is wired.
TEST(Recording, SharedHissMakesTheRightChannelACopyOfTheLeft) {
  Recording recording = at(22050);
  recording.tape.noise = recording.pinkNoise = 2;
  recording.channels = {.layout = tapegen::Layout::Both, .rightInverted = true, .sharedHiss = true};
  const Sound sound = tapegen::record({someFile()}, recording);
  std::vector<double> right = channelOf(sound, 1);
  for (double& sample : right) sample = -sample;
  EXPECT_TRUE(right == channelOf(sound, 0));
}

TEST(Recording, FilesFollowEachOtherBetweenSilences) {
  const Bytes first = someFile(), second = tapegen::frameBits(tapegen::makeFrame({0x5A}, 4));
  Recording recording = at(22050);
  const Sound alone = tapegen::record({first}, recording);
  recording.leadIn = 0.5;
  recording.gap = 1;
  recording.leadOut = 0.25;
  const Sound tape = tapegen::record({first, second}, recording);
  ASSERT_EQ(tape.bitSamples.size(), 2u);
  ASSERT_EQ(tape.bitSamples[1].size(), second.size());

  // The same wave, half a second later.
  for (std::size_t i = 0; i < first.size(); ++i)
    ASSERT_EQ(tape.bitSamples[0][i], alone.bitSamples[0][i] + 11025) << i;
  for (std::size_t n = 0; n < 11025; ++n) ASSERT_EQ(tape.samples[n], 0.0) << n;
  // The first file ends back at the middle, a half-cell after its closing turn; a second of
  // silence, and the second file begins at the middle a quarter cell ahead of its first bit.
  const std::int32_t last = tape.bitSamples[0].back(), next = tape.bitSamples[1].front();
  EXPECT_EQ(next - last, 24 + 22050);
  for (std::int32_t n = last + 18; n < next - 6; ++n) ASSERT_EQ(tape.samples[n], 0.0) << n;
  // A quarter second of silence after the last.
  const std::int32_t end = tape.bitSamples[1].back() + 18;
  EXPECT_EQ(tape.frames(), static_cast<std::size_t>(end + 5512));
  for (std::size_t n = static_cast<std::size_t>(end); n < tape.frames(); ++n)
    ASSERT_EQ(tape.samples[n], 0.0) << n;
}

struct ChannelCase {
  const char* name;
  tapegen::Channels channels;
  double hiss;
};
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class SoundCardChannels : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(SoundCardChannels, CarryTheTapeAsLaidOut) {
  const ChannelCase& c = GetParam();
  Recording recording = at(44100);
  recording.tape.noise = c.hiss;
  const Sound mono = tapegen::record({someFile()}, recording);
  recording.channels = c.channels;
  const Sound sound = tapegen::record({someFile()}, recording);
  ASSERT_EQ(sound.channels, 2);
  ASSERT_EQ(sound.frames(), mono.frames());
  ASSERT_EQ(sound.bitSamples, mono.bitSamples);
  const std::vector<double> left = channelOf(sound, 0), right = channelOf(sound, 1);
  const bool onLeft = c.channels.layout != tapegen::Layout::Right;
  const std::vector<double>& tape = onLeft ? left : right;
  const std::vector<double>& other = onLeft ? right : left;
  if (onLeft) {
    EXPECT_EQ(tape, mono.samples);
  }

  switch (c.channels.layout) {
    case tapegen::Layout::Both: {
      const double gain =
          (c.channels.rightInverted ? -1 : 1) * std::pow(10.0, c.channels.rightGain / 20);
      const auto delay = static_cast<std::size_t>(c.channels.rightDelay);
      for (std::size_t n = 0; n < right.size(); ++n)
        ASSERT_NEAR(right[n], n < delay ? 0.0 : gain * left[n - delay], 1e-9) << n;
      break;
    }
    case tapegen::Layout::Left:
    case tapegen::Layout::Right:
      if (c.channels.other == tapegen::OtherChannel::Silent) {
        EXPECT_EQ(other, std::vector<double>(other.size(), 0.0));
      } else {
        // The card's own hiss, which has nothing to do with the tape.
        EXPECT_NEAR(measure::rms(other), c.hiss, 0.05);
        double product = 0;
        for (std::size_t n = 0; n < other.size(); ++n) product += other[n] * mono.samples[n];
        EXPECT_LT(
            std::abs(product) / other.size() / (measure::rms(other) * measure::rms(mono.samples)),
            0.03);
      }
      if (!onLeft) {
        EXPECT_NEAR(measure::rms(tape), measure::rms(mono.samples), 0.05);
      }
      break;
    case tapegen::Layout::Mono:
      FAIL();
  }
}

using tapegen::Channels;
using tapegen::Layout;
using tapegen::OtherChannel;
INSTANTIATE_TEST_SUITE_P(
    Recording, SoundCardChannels,
    ::testing::Values(
        ChannelCase{"LeftWithTheRightSilent", {.layout = Layout::Left}, 1},
        ChannelCase{"RightWithTheLeftSilent", {.layout = Layout::Right}, 0},
        ChannelCase{"LeftWithHissOnTheRight", {Layout::Left, OtherChannel::Noise}, 1},
        ChannelCase{"RightWithHissOnTheLeft", {Layout::Right, OtherChannel::Noise}, 1},
        ChannelCase{"BothEqual", {.layout = Layout::Both}, 0},
        ChannelCase{"BothTheRightInverted", {.layout = Layout::Both, .rightInverted = true}, 0},
        ChannelCase{"BothTheRightQuieter", {.layout = Layout::Both, .rightGain = -6}, 0},
        ChannelCase{"BothTheRightLater", {.layout = Layout::Both, .rightDelay = 3}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Recording, TheSeedNamesOneRecording) {
  Recording recording = at(48000);
  recording.tape.jitter = 2;
  recording.tape.noise = 1;
  recording.pinkNoise = 1;
  recording.brownNoise = 1;
  recording.hum = {.level = 1};
  recording.wow = {0.3, 1.3};
  recording.flutter = {0.1, 17};
  recording.dropouts = {.perSecond = 3};
  recording.channels = {tapegen::Layout::Left, tapegen::OtherChannel::Noise};
  const Sound sound = tapegen::record({someFile()}, recording);
  const Sound again = tapegen::record({someFile()}, recording);
  EXPECT_EQ(again.samples, sound.samples);
  EXPECT_EQ(again.bitSamples, sound.bitSamples);
  recording.tape.seed = 2;
  const Sound other = tapegen::record({someFile()}, recording);
  EXPECT_NE(other.samples, sound.samples);
  EXPECT_NE(other.bitSamples, sound.bitSamples);
}

}  // namespace
