// Old tapes: the files come back, and every byte that does not is said to be in doubt.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

#include "prep/common/text.h"
#include "prep/tapeprep_test.h"

namespace {

using namespace preptest;
using prep::printed;
using tapegen::Recording;
using tapegen::Sound;

// With 200 bytes, kEnd is 256 + 8 + 8 * (4 + 200) = 1896, the bit just behind the file's last
// byte. Places counted back from kEnd therefore fall in the last bytes, and those beyond it in the
// lead-out.
constexpr int kBytes = 200, kEnd = bitOfByte(kBytes);
constexpr double kGone = 0.0;

// The deck that every test here starts from. The table and the time checks write 24000 samples a
// second out as a number, so a change of rate has to be made there too. The inverted polarity is
// checked in the report of each clean row.
Recording wornDeck() {
  Recording r = at(24000);
  r.response = {200, 4500, 1};
  r.wow = {0.5, 0.7};
  r.flutter = {0.2, 25};
  r.tape.amplitude = 77;
  r.leadIn = r.leadOut = 0.5;
  r.inverted = true;
  return r;
}

// What happens to a recording; places are bits of its first file.
struct Damage {
  Sound& sound;
  std::size_t frameOf(double bit) const {
    const auto& frames = sound.bitSamples[0];
    const auto whole = std::min(static_cast<std::size_t>(bit), frames.size() - 1);
    return static_cast<std::size_t>(frames[whole] + (bit - whole - 0.5) * cell());
  }
  double cell() const { return 2 * tapegen::tapeHalfCell(sound.rate); }
  // The level falls to `gain` over a cell, and comes back like that.
  void dropout(double from, double to, double gain) const {
    const std::size_t first = frameOf(from), last = frameOf(to);
    for (std::size_t i = first; i < last; ++i) {
      const double into = std::min(1.0, std::min(i - first, last - i) / cell());
      sound.samples[i] *= 1.0 + into * (gain - 1.0);
    }
  }
  void cutOut(std::size_t from, std::size_t to) const {
    sound.samples.erase(sound.samples.begin() + from, sound.samples.begin() + to);
  }
  void stopAt(double bit) const { cutOut(frameOf(bit), sound.samples.size()); }
  // The sound card plays the frames [from, to) again behind themselves.
  void playTwice(std::size_t from, std::size_t to) const {
    const std::vector<double> again(sound.samples.begin() + from, sound.samples.begin() + to);
    sound.samples.insert(sound.samples.begin() + to, again.begin(), again.end());
  }
};

class WornTape : public TapeprepTest {
 protected:
  // The hiss comes after the damage: 34 dB below the tape, in its band.
  BatchResult prepare(const std::vector<Bytes>& files, const Recording& recording,
                      const std::function<void(Damage)>& damage, const Words& more = {}) {
    Sound sound = soundOf(files, recording);
    damage({sound});
    std::mt19937 random(5);
    for (double& x : sound.samples)
      for (int i = 0; i < 4; ++i) x += 5.0 * (random() / 4294967296.0 - 0.5);
    writeSound(sound);
    Words words{"--json", "--extract=files", "--output=p.wav", "tape.wav"};
    words.insert(words.end(), more.begin(), more.end());
    return tapeprep(words);
  }
};

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores. mostLost bounds the bytes that are wrong or missing, and
// twice that bounds the bytes in doubt. The knobs and the data are applied before the recording is
// made, the damage after it.
struct Case {
  std::string name;
  std::function<void(Damage)> damage;
  std::string reason = {};  // none: the file is exact and clean
  int mostLost = 0;
  std::function<void(Recording&)> knobs = [](Recording&) {};
  std::function<void(Bytes&)> data = [](Bytes&) {};
};

std::vector<Case> cases() {
  const auto dropouts = [](double bits, double gain) {
    return [=](Damage d) {
      for (const int byte : {20, 70, 150}) d.dropout(bitOfByte(byte), bitOfByte(byte) + bits, gain);
    };
  };
  const auto none = [](Damage) {};
  const auto same = [](Recording&) {};
  return {
      {"DropoutsAt20dB", dropouts(15, 0.1)},
      {"ALongFade", dropouts(300, 0.15)},
      {"DropoutsUnderHum", dropouts(15, 0.1), "", 0,
       [](Recording& r) {
         r.hum = {24, 50};
       }},
      {"StrongFlutter", none, "", 0,
       [](Recording& r) {
         r.flutter = {1.5, 15}, r.wow = {2, 1};
       }},
      {"SquareWaveThroughTheDeck", dropouts(15, 0.15), "", 0,
       [](Recording& r) {
         r.tape.edgesAtTurns = true, r.response = {150, 6000};
       }},
      // Nothing shows whether the tape went on.
      {"StopsOnItsLastBit", [](Damage d) { d.stopAt(kEnd - 0.4); }, "open_end"},
      {"ADropoutInTheLeader", [](Damage d) { d.dropout(200, 230, kGone); }},
      {"ADropoutOnTheSyncByte", [](Damage d) { d.dropout(250, 270, 0.1); }},
      {"EndsInAFade", [](Damage d) { d.dropout(kEnd - 12, kEnd + 20, 0.15); }},
      {"BehindALongTestToneAndBeforeABeep",
       [](Damage d) {
         std::vector<double> tone(5 * 24000);
         for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 70 * std::sin(2 * M_PI * i / 76);
         for (std::size_t i = 0; i < 6000; ++i)
           d.sound.samples.push_back(70 * std::sin(2 * M_PI * i / 30));
         d.sound.samples.resize(d.sound.samples.size() + 9000);
         d.sound.samples.insert(d.sound.samples.begin(), tone.begin(), tone.end());
       }},
      {"ASquareWaveClippedOnOneSide",
       [](Damage d) {
         for (double& x : d.sound.samples) x = std::max(x, -45.0);
       },
       "", 0, [](Recording& r) { r.tape.edgesAtTurns = true; }},
      // A computer wrote square edges, a cassette deck rounds them: the bits about a cell lean its
      // middle by a tenth of a cell and more, and that is no splice.
      {"EdgesThroughACassetteDeck", none, "", 0,
       [](Recording& r) {
         r = at(44100), r.leadIn = r.leadOut = 0.5;
         r.response = {120, 7000}, r.wow = {0.25, 1.2}, r.flutter = {0.1, 18};
         r.tape.amplitude = 60, r.inverted = true, r.tape.edges = true;
       },
       [](Bytes& b) { b = payload(2000, 3); }},
      {"BeginsWithManyZeros", none, "", 0, same,
       [](Bytes& b) { std::fill_n(b.begin(), 120, 0), b[40] = 0xE6; }},

      // The clock coasts: the bytes behind a dropout are where they belong.
      {"DropoutsToNothing", dropouts(40, kGone), "weak", 15},
      {"ADropoutAmongZerosBeforeE6",
       [](Damage d) { d.dropout(bitOfByte(20) + 4, bitOfByte(23), kGone); }, "weak", 3, same,
       [](Bytes& b) { std::fill_n(b.begin() + 10, 30, 0), b[40] = 0xE6; }},
      {"AClick",
       [](Damage d) {
         for (int i = 0; i < 12; ++i) d.sound.samples[d.frameOf(bitOfByte(50)) + i] += 250;
       },
       "weak", 2, [](Recording& r) { r.tape.amplitude = 30; }},
      {"APause", [](Damage d) { d.dropout(bitOfByte(50), bitOfByte(80), kGone); }, "clock_lost",
       kBytes},
      {"ASpliceOfHalfACell",
       [](Damage d) { d.cutOut(d.frameOf(bitOfByte(50)), d.frameOf(bitOfByte(50) + 0.5)); },
       "clock_lost", kBytes},
      {"ASpliceOfAThirdOfACell",
       [](Damage d) { d.cutOut(d.frameOf(bitOfByte(50)), d.frameOf(bitOfByte(51) + 0.3)); },
       "clock_lost", kBytes},
      {"ThreeBitsLostByTheSoundCard",
       [](Damage d) { d.cutOut(d.frameOf(bitOfByte(1) + 4), d.frameOf(bitOfByte(1) + 7)); },
       "miscounted", kBytes, same, [](Bytes& b) { std::fill_n(b.begin(), 3, 0); }},
      {"APauseInTheLastEqualBytes",
       [](Damage d) { d.dropout(bitOfByte(50) + 0.1, bitOfByte(90), kGone); }, "open_end", 150,
       same, [](Bytes& b) { std::fill(b.begin() + 30, b.end(), 0); }},
      {"ALongPauseInTheLastEqualBytes",
       [](Damage d) { d.dropout(bitOfByte(50) + 0.1, bitOfByte(180), kGone); }, "open_end", 150,
       same, [](Bytes& b) { std::fill(b.begin() + 30, b.end(), 0); }},
      {"SinksIntoTheHissForGood", [](Damage d) { d.dropout(bitOfByte(100) + 0.1, kEnd, 0.016); },
       "open_end", 100},
      {"AThumpThatTheEqualiserIsDeafTo",
       [](Damage d) {
         const std::size_t from = d.frameOf(bitOfByte(50) - 3), to = d.frameOf(bitOfByte(50) + 4);
         for (std::size_t i = from; i < to; ++i)
           d.sound.samples[i] += 95 * std::pow(std::sin(M_PI * (i - from) / (to - from)), 6);
       },
       "weak", 2, [](Recording& r) { r.tape.amplitude = 40; }},
      {"TheSyncByteGone", [](Damage d) { d.dropout(250, 270, kGone); }, "weak_sync", kBytes + 2},
      {"StopsInsideAByte", [](Damage d) { d.stopAt(kEnd - 21); }, "open_end", 3},
      {"EndsUnderTheHiss", [](Damage d) { d.dropout(kEnd - 16.5, kEnd + 20, 0.022); }, "open_end",
       2},
      {"ALastBitBehindADropout", [](Damage d) { d.dropout(kEnd - 24.5, kEnd - 1, kGone); },
       "open_end", 3},
      {"GoesOnAfterTwoSeconds",
       [](Damage d) {
         d.sound.samples.insert(d.sound.samples.begin() + d.frameOf(bitOfByte(50)), 48000, 0.0);
       },
       "open_end", 150},
  };
}

class WornTapeTable : public WornTape, public ::testing::WithParamInterface<Case> {};

// Damages one file as the row says, then compares the extracted bytes with the true ones. A clean
// file must match both in the extract and in what tarn decodes from the prepared wave. In a
// suspect one, each wrong byte must lie within a reported range.
TEST_P(WornTapeTable, IsExactAndCleanOrSuspectWhereItIsWrong) {
  const Case& c = GetParam();
  Recording recording = wornDeck();
  c.knobs(recording);
  Bytes file = payload(kBytes, 4);
  // Changes the file before it is recorded, so the same bytes are also what is expected back.
  c.data(file);
  const BatchResult result = prepare({file}, recording, c.damage);
  // Comparing the whole list also proves that exactly one file was found.
  ASSERT_EQ(valuesOf(result.out, "verdict"), Words{c.reason.empty() ? "clean" : "suspect"})
      << result.out << result.err;
  EXPECT_EQ(result.status, c.reason.empty() ? 0 : 3);
  const Bytes got = readFile("files/01.bin");
  if (c.reason.empty()) {
    EXPECT_EQ(got, file);
    EXPECT_EQ(decode("p.wav"), file);
    EXPECT_EQ(valuesOf(result.out, "inverted").front(), "true");
    return;
  }
  // The search key includes both quotes, so "byte" does not match "bytes".
  const Words reasons = valuesOf(result.out, "reason"), firsts = valuesOf(result.out, "byte");
  // Counts are taken only from "suspects" onwards, so that an earlier "bytes" cannot shift them
  // against the first bytes, with which they are paired by index.
  const Words counts = valuesOf(result.out.substr(result.out.find("suspects")), "bytes");
  EXPECT_NE(std::find(reasons.begin(), reasons.end(), c.reason), reasons.end()) << result.out;
  std::vector<bool> doubted(got.size());
  for (std::size_t i = 0; i < firsts.size(); ++i)
    std::fill_n(doubted.begin() + std::stoi(firsts[i]), std::stoi(counts[i]), true);
  // Missing or surplus bytes count as lost too. StopsInsideAByte takes 21 bits, which spoils the
  // last three bytes; if 197 come back, the lengths alone give 3. The sizes are signed because
  // either may be the larger.
  long lost = std::abs(std::ssize(got) - std::ssize(file));
  for (std::size_t i = 0; i < std::min(got.size(), file.size()); ++i) {
    lost += got[i] != file[i];
    EXPECT_TRUE(got[i] == file[i] || doubted[i]) << "byte " << i;
  }
  EXPECT_LE(lost, c.mostLost);
  // Without this bound, a report that doubts the whole file would pass.
  EXPECT_LE(std::count(doubted.begin(), doubted.end(), true), 2 * c.mostLost) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Damage, WornTapeTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// A sound card that falls behind loses a buffer's worth of samples, or plays one twice. A splice
// of whole bits leaves the clock in step and the bytes behind it shifted, or whole bytes lost when
// it takes a multiple of eight bits. A spliced file that is wrong is suspect, from a place at or
// before its first wrong byte; an unspliced one is exact and clean.
TEST_F(WornTape, SamplesLostOrPlayedTwiceMakeTheFileSuspectFromThere) {
  struct Deck {
    double rate;
    std::function<void(Recording&)> knobs;
  };
  const Deck decks[] = {
      {44100,
       [](Recording& r) {
         r.response = {40, 12000};
         r.wow = {0.08, 0.8}, r.flutter = {0.04, 12};
         r.tape.amplitude = 70;
       }},
      {22050,
       [](Recording& r) {
         r.response = {120, 7000};
         r.wow = {0.25, 1.2}, r.flutter = {0.1, 18};
         r.tape.amplitude = 60, r.inverted = true;
       }},
  };
  // Bits a splice takes: 0, 1 and 7 of a byte and between, from a millisecond to thirty; none.
  // Then a tenth to three tenths of a bit off whole bits, where the clock's phase steps at once
  // as wow, flutter and jitter never make it; these come behind the others, at parts of a cell
  // of their own.
  const std::vector<double> lengths[] = {
      {1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 1.5, 3.3, 7.85, 8.15, 12.5, 16.2, 0},
      {1.2, 7.7, 8.1, 8.3, 15.8, 16.9, 23.9, 24.2, 24.3, 9.1}};
  // Where the wave at the join meets itself, a splice of whole bytes still goes unseen: so many of
  // the first files come back clean and wrong. A splice of a bit more or less than whole bytes
  // leaves the file's last byte a bit short or a bit too long, even where the sound card's
  // samples bring it within a tenth of a bit of whole bits, as near as the clock's own
  // unevenness. These numbers may only fall. Where one is seen, the file is in doubt from there
  // on.
  struct Splice {
    std::size_t table;
    const Deck& deck;
    bool twice;
    double bits, from;
  };
  std::vector<Splice> splices;
  int run = 0;
  for (std::size_t table = 0; table < std::size(lengths); ++table)
    for (const Deck& deck : decks)
      for (const bool twice : {false, true})
        for (const double bits : lengths[table])  // at every part of a cell
          splices.push_back({table, deck, twice, bits, bitOfByte(60) + 0.37 * ++run});
  // Last, splices at a place of their own. Where whole bits are lost and the wave meets itself
  // but for one weak bit, the jump at the join stands out of the hiss no more than the hiss's own
  // jumps do: the weak bit tells it from them.
  splices.push_back({std::size(lengths), decks[1], false, 7, bitOfByte(60) + 17.76});
  constexpr int kStillUnseen[] = {4, 0, 0};
  const Bytes file = payload(kBytes, 4);
  int wrong = 0, unseen[] = {0, 0, 0}, outside = 0;
  for (const auto& [table, deck, twice, bits, from] : splices) {
    Recording recording = at(deck.rate);
    recording.leadIn = recording.leadOut = 0.5;
    deck.knobs(recording);
    const BatchResult result =
        prepare({file}, recording, [&, where = from, length = bits, again = twice](Damage d) {
          const std::size_t first = d.frameOf(where), last = d.frameOf(where + length);
          again ? d.playTwice(first, last) : d.cutOut(first, last);
        });
    const std::string what = std::to_string(deck.rate) + (twice ? " Hz, twice " : " Hz, lost ") +
                             std::to_string(bits) + " bits\n" + result.out;
    const bool clean = valuesOf(result.out, "verdict") == Words{"clean"};
    const Bytes got = readFile("files/01.bin");
    if (got == file) {
      EXPECT_TRUE(bits > 0 || clean) << what;
      continue;
    }
    ++wrong;
    EXPECT_GT(bits, 0) << what;
    if (clean) {
      ++unseen[table];
      continue;
    }
    EXPECT_EQ(result.status, 3) << what;
    const Words firsts = valuesOf(result.out, "byte");
    const Words counts = valuesOf(result.out.substr(result.out.find("suspects")), "bytes");
    ASSERT_FALSE(firsts.empty()) << what;
    const auto firstWrong = std::mismatch(got.begin(), got.end(), file.begin(), file.end());
    EXPECT_LE(std::stoi(firsts.front()), firstWrong.first - got.begin()) << what;
    std::vector<bool> doubted(got.size());
    for (std::size_t i = 0; i < firsts.size(); ++i)
      std::fill_n(doubted.begin() + std::stoi(firsts[i]),
                  std::min<long>(std::stol(counts[i]), std::ssize(got) - std::stoi(firsts[i])),
                  true);
    for (std::size_t i = 0; i < std::min(got.size(), file.size()); ++i)
      outside += got[i] != file[i] && !doubted[i];
  }
  for (std::size_t table = 0; table < std::size(kStillUnseen); ++table)
    EXPECT_LE(unseen[table], kStillUnseen[table]) << "of " << wrong << " wrong files";
  EXPECT_EQ(outside, 0) << "wrong bytes outside the places in doubt";
  RecordProperty("wrong", wrong);
  RecordProperty("unseen", unseen[0] + unseen[1] + unseen[2]);
  RecordProperty("outside", outside);
}

TEST_F(WornTape, ASuspectPlaceIsWhereTheRecordingAndThePreparedWaveHaveIt) {
  std::size_t frame = 0;
  const BatchResult result = prepare({payload(kBytes, 4)}, wornDeck(),
                                     [&](Damage d) {
                                       frame = d.frameOf(bitOfByte(100) + 3);
                                       d.dropout(bitOfByte(100) + 2, bitOfByte(102) - 2, kGone);
                                     },
                                     {"--plot=why.svg"});
  ASSERT_EQ(valuesOf(result.out, "byte"), Words{"100"}) << result.out;
  // Both the time and the offset in the prepared recording point at the damaged sample.
  const double damaged = frame / 24000.0;
  const double preparedRate = std::stod(valuesOf(result.out, "prepared_rate_hz").front());
  EXPECT_NEAR(std::stod(valuesOf(result.out, "time_s").back()), damaged, 0.003);
  EXPECT_NEAR(std::stod(valuesOf(result.out, "offset").back()), 44 + damaged * preparedRate,
              0.003 * preparedRate);
  EXPECT_NE(textOf("why.svg").find("Place 1 of 1: file 1, bytes 100"), std::string::npos);
}

TEST_F(WornTape, FilesOfOtherDecksAndComputersAreEachLearntAnew) {
  const std::vector<Bytes> files{payload(kBytes, 1), payload(kBytes, 2)};
  // The second file is 1.2 times slower, about 10 dB quieter, of another wave shape and of the
  // other polarity. It is appended before the hiss is added, so the same hiss lies much closer to
  // its level.
  const BatchResult result = prepare({files[0]}, wornDeck(), [&](Damage d) {
    Recording other = wornDeck();
    other.tape.halfCell *= 1.2;
    other.tape.edgesAtTurns = true;
    other.tape.amplitude = 25;
    other.inverted = false;
    const Sound second = soundOf({files[1]}, other);
    d.sound.samples.insert(d.sound.samples.end(), second.samples.begin(), second.samples.end());
  });
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(readFile("files/01.bin"), files[0]);
  EXPECT_EQ(readFile("files/02.bin"), files[1]);
}

// The demodulator reads a file at two thirds of the tape's speed; tarn, as it is prepared, cannot.
TEST_F(WornTape, WhatTarnWouldNotReadBackIsSuspect) {
  const BatchResult result = prepare({payload(50, 1), payload(50, 2)}, wornDeck(), [&](Damage d) {
    Recording slow = wornDeck();
    slow.tape.halfCell *= 1.52;
    const Sound more = soundOf({payload(50, 3)}, slow);
    d.sound.samples.insert(d.sound.samples.end(), more.samples.begin(), more.samples.end());
  });
  // One reason in the whole report: the two files at the usual speed are not doubted.
  EXPECT_EQ(valuesOf(result.out, "reason"), Words{"disagreement"}) << result.out;
  EXPECT_EQ(readFile("files/03.bin"), payload(50, 3));
}

TEST_F(WornTape, TheNoiseAboutAFileIsMutedUnlessItIsWanted) {
  for (const bool mute : {true, false}) {
    prepare(
        {payload(20, 1)}, wornDeck(), [](Damage) {}, mute ? Words{} : Words{"--no-mute"});
    const Bytes wave = readFile("p.wav");
    // 128 is silence in 8-bit samples. One comparison checks both ways: muted, all of the last
    // 9000 samples are silent; unmuted, at least one is not.
    EXPECT_EQ(std::count(wave.end() - 9000, wave.end(), 128) == 9000, mute);
  }
}

// The cut takes the first file's start up to byte 20, leaving 180 bytes that nothing introduces.
// The second file is then the only one found and is extracted as 01.bin. Its verdict is clean, so
// status 3 and the message can come only from the stray signal.
TEST_F(WornTape, AFileWithoutItsLeaderIsNotLostInSilence) {
  const std::vector<Bytes> files{payload(kBytes, 1), payload(kBytes, 2)};
  const BatchResult result =
      prepare(files, wornDeck(), [](Damage d) { d.cutOut(0, d.frameOf(bitOfByte(20))); });
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, "tapeprep: tape.wav: there is tape signal that is in no file\n");
  EXPECT_EQ(valuesOf(result.out, "end_time_s").size(), 1u);
  EXPECT_EQ(valuesOf(result.out, "verdict"), Words{"clean"});
  EXPECT_EQ(readFile("files/01.bin"), files[1]);
}

// The channel and the speed are chosen once for the whole recording.
TEST_F(WornTape, AFileInAnotherChannelOrAtAnotherSpeedIsNotLostInSilence) {
  for (const bool otherChannel : {true, false}) {
    Recording first = wornDeck();
    first.channels.layout = tapegen::Layout::Left;
    // The second recording differs from the first in just one thing, the channel or the speed.
    Recording second = first;
    if (otherChannel) second.channels.layout = tapegen::Layout::Right;
    if (!otherChannel) second.tape.halfCell *= 1.75;
    const BatchResult result = prepare({payload(50, 1)}, first, [&](Damage d) {
      const Sound more = soundOf({payload(50, 2)}, second);
      d.sound.samples.insert(d.sound.samples.end(), more.samples.begin(), more.samples.end());
    });
    EXPECT_EQ(result.status, 3) << otherChannel;
    // At least one file must be found, or status 3 might only mean that nothing was read.
    EXPECT_FALSE(valuesOf(result.out, "end_time_s").empty()) << otherChannel;
  }
}

TEST_F(WornTape, FilesWithHardlyAGapAreToldApart) {
  Recording recording = wornDeck();
  recording.gap = 0.04;
  std::vector<Bytes> files{payload(50, 1), payload(50, 2), payload(50, 3)};
  // The second file now ends in 20 zero bytes, so only the gap behind it is doubtful. The gap
  // behind the first file follows random bytes and must raise no reason.
  std::fill(files[1].begin() + 30, files[1].end(), 0);
  const BatchResult result = prepare(files, recording, [](Damage) {});
  // Behind zeros, the gap might be a dropout in one file.
  EXPECT_EQ(valuesOf(result.out, "reason"), (Words{"open_end", "open_start"})) << result.out;
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(readFile("files/0" + std::to_string(i + 1) + ".bin"), files[i]);
}

TEST_F(WornTape, ARecordingThatLacksItsEndIsSuspectEvenBetweenTwoBytes) {
  const Sound sound = soundOf({payload(50, 1)}, wornDeck());
  writeSound(sound);
  // Cuts the written file 8 samples before the first bit of byte 30, at two bytes a sample behind
  // the 44-byte header. Bytes 0 to 29 stay whole, and only the header still tells that more should
  // follow. Byte 30, the first one missing, is the one reported.
  std::filesystem::resize_file(dir / "tape.wav", 44 + 2 * (sound.bitSamples[0][bitOfByte(30)] - 8));
  const BatchResult result = tapeprep({"--json", "tape.wav", "p.wav"});
  EXPECT_EQ(valuesOf(result.out, "reason"), Words{"open_end"}) << result.out;
  EXPECT_EQ(valuesOf(result.out, "byte"), Words{"30"});
}

// A tape worn all along: a report a person reads at a glance, every place for a script, and
// each place drawn on request.
TEST_F(WornTape, HundredsOfPlacesInAShortReportAndEachOneDrawn) {
  const auto worn = [](Damage d) {
    for (int byte = 20; byte < 2980; byte += 12)
      d.dropout(bitOfByte(byte), bitOfByte(byte) + 6, kGone);
  };
  const BatchResult json = prepare({payload(3000, 9)}, wornDeck(), worn,
                                   {"--plot=p.svg", "--place=3", "--labels=l.txt"});
  const Words places = valuesOf(json.out, "place"), bytes = valuesOf(json.out, "byte");
  ASSERT_EQ(places.size(), bytes.size());
  ASSERT_GT(places.size(), 200u) << json.out;
  const long count = std::stol(places.back());
  EXPECT_GT(count, 200);
  const auto third = std::find(places.begin(), places.end(), "3") - places.begin();
  EXPECT_NE(textOf("p.svg").find(std::string(">Place 3 of ") + std::to_string(count) +
                                 ": file 1, bytes " + bytes[static_cast<std::size_t>(third)]),
            std::string::npos);

  // A label for the file, then one for each place, each inside the recording.
  std::istringstream labels(textOf("l.txt"));
  const double length = std::stod(valuesOf(json.out, "frames").front()) / 24000.0;
  Words texts;
  for (std::string line; std::getline(labels, line);) {
    double start = -1, end = -1;
    char text[64] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf\t%lf\t%63[^\n]", &start, &end, text), 3) << line;
    EXPECT_TRUE(0 <= start && start <= end && end <= length) << line;
    texts.push_back(text);
  }
  ASSERT_EQ(texts.size(), 1u + static_cast<std::size_t>(count));
  EXPECT_EQ(texts[0], "file 1");
  EXPECT_EQ(texts[3], "file 1: bytes " + bytes[static_cast<std::size_t>(third)] + " weak signal");

  const BatchResult report = tapeprep({"--extract=files", "tape.wav"});
  EXPECT_EQ(report.status, 3);
  EXPECT_LE(std::count(report.err.begin(), report.err.end(), '\n'), 60) << report.err;
  EXPECT_NE(report.err.find(printed("    and %ld more (--json lists them)\n", count - 10)),
            std::string::npos)
      << report.err;

  const Words before = names();
  const std::string beyond = "--place=" + std::to_string(count + 1);
  const BatchResult none = tapeprep({beyond, "--plot=q.svg", "--extract=more", "tape.wav"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("tapeprep: " + beyond + ": the report has " + std::to_string(count) +
                          " places in doubt\n"),
            std::string::npos)
      << none.err;
  EXPECT_EQ(names(), before) << "nothing is written";
  const BatchResult over = tapeprep({"--labels=tape.wav", "--extract=more", "tape.wav"});
  EXPECT_EQ(over.status, 1);
  EXPECT_EQ(over.err, "tapeprep: tape.wav: the output would overwrite the recording itself\n");
  EXPECT_EQ(names(), before);
}

TEST_F(WornTape, EveryOutputIsTheSameOnAnyNumberOfCores) {
  // Gathers the report and the contents of every file in the folder, in sorted order so that two
  // runs can be compared. The folder "files" is itself among the names and cannot be read as a
  // file; what lies in it is kept.
  const auto outputs = [&](const char* jobs) {
    const BatchResult result =
        prepare({payload(900, 1), payload(500, 2)}, wornDeck(),
                [](Damage d) { d.dropout(bitOfByte(50), bitOfByte(52), kGone); },
                {jobs, "--split", "--plot=why.svg"});
    // Makes sure that there was enough work to share out, or equal outputs would prove little.
    EXPECT_GT(valuesOf(result.out, "way").size(), 10u) << "every setting is tried";
    Words all{result.out};
    for (const std::string& name : names())
      if (name != "files") all.push_back(textOf(name));
    return all;
  };
  // EXPECT_EQ would print whole waves and plots when they differ.
  EXPECT_TRUE(outputs("--jobs=1") == outputs("--jobs=7"));
}

}  // namespace
