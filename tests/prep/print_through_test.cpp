// Print-through: a faint copy of the tape a turn of the reel before or behind is reported as
// such, and is neither a file nor more of one; a quiet file is a file all the same.
#include "prep/demodulator/print_through.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "prep/tapeprep_test.h"

namespace {

using namespace preptest;
using prep::Reading;

// Made-up readings at 12 samples a half cell: 1.5 s is some 2750 half cells.
constexpr double kHalfCell = 12.0;
constexpr std::int32_t kTurn = 33000;

Reading reading(const Bytes& bytes, std::int32_t leaderStart, double level) {
  Reading r;
  r.leaderStart = leaderStart;
  r.syncEnd = leaderStart + 6400;
  r.bytes = bytes;
  r.end = r.syncEnd + 192 * r.size();
  r.level = level;
  return r;
}

struct CopyCase {
  std::string name;
  double faintLevel;
  std::function<Bytes(const Bytes&)> faintBytes;  // from the loud file's
  std::int32_t before = kTurn;                    // the faint one's leader before the loud one's
  bool copy = true;
};

Bytes start(const Bytes& b) { return {b.begin(), b.begin() + 136}; }

TEST(FaintCopies, AreTheFaintFilesWhoseBitsRepeatALouderOnesNearby) {
  const Bytes loud = payload(2000, 1);
  const std::vector<CopyCase> cases = {
      {"its start, 35 dB down", 0.018, start},
      {"its start, 25 dB down, the last bytes spoilt by the leader that runs into it", 0.056,
       [](const Bytes& b) {
         Bytes copy = start(b);
         std::fill(copy.end() - 3, copy.end(), 0x55);
         return copy;
       }},
      {"with a bit lost halfway", 0.018,
       [](const Bytes& b) {
         Bytes copy = start(b);
         for (std::size_t i = 60; i + 1 < copy.size(); ++i)
           copy[i] = static_cast<std::uint8_t>(copy[i] << 1 | copy[i + 1] >> 7);
         return copy;
       }},
      {"a piece behind the file", 0.018,
       [](const Bytes& b) { return Bytes(b.end() - 172, b.end()); }, -kTurn},
      {"other bytes: a quiet file", 0.018, [](const Bytes&) { return payload(136, 2); }, kTurn,
       false},
      {"only 15 dB down: a file recorded twice", 0.18, start, kTurn, false},
      {"as loud", 1.0, start, kTurn, false},
      {"its level not known", 0.0, start, kTurn, false},
      {"further than a turn of the reel", 0.018, start, 8 * kTurn, false},
      {"zeros, which repeat any run of zeros", 0.018, [](const Bytes&) { return Bytes(136, 0); },
       kTurn, false},
      {"too short to tell", 0.018, [](const Bytes& b) { return Bytes(b.begin(), b.begin() + 12); },
       kTurn, false},
  };
  for (const CopyCase& c : cases) {
    Bytes withRun = loud;
    std::fill_n(withRun.begin() + 500, 200, 0);  // the zeros are in it
    const Reading files[] = {reading(c.faintBytes(withRun), 100000 - c.before, c.faintLevel),
                             reading(withRun, 100000, 1.0)};
    const Reading* ordered[] = {&files[0], &files[1]};
    const std::vector<prep::FaintCopy> copies = prep::faintCopies(ordered, kHalfCell);
    ASSERT_EQ(copies.size(), c.copy ? 1u : 0u) << c.name;
    if (!c.copy) continue;
    EXPECT_EQ(copies[0].file, 0u) << c.name;
    EXPECT_EQ(copies[0].copy.copies, 1u) << c.name;
    EXPECT_NEAR(copies[0].copy.levelDb, 20 * std::log10(c.faintLevel), 0.1) << c.name;
    EXPECT_EQ(copies[0].copy.where.from, files[0].leaderStart) << c.name;
  }
}

// Two turns of the reel before the file, a copy of its copy: both copy the file itself, even
// where the file lies too far off to be compared with the copy of the copy.
TEST(FaintCopies, ACopyOfACopyCopiesTheFile) {
  const Bytes loud = payload(2000, 1);
  for (const std::int32_t turn : {kTurn, 60000}) {
    const Reading files[] = {reading(start(loud), 200000 - 2 * turn, 0.0003),
                             reading(start(loud), 200000 - turn, 0.018),
                             reading(loud, 200000, 1.0)};
    const Reading* ordered[] = {&files[0], &files[1], &files[2]};
    const std::vector<prep::FaintCopy> copies = prep::faintCopies(ordered, kHalfCell);
    ASSERT_EQ(copies.size(), 2u) << turn;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(copies[i].file, i) << turn;
      EXPECT_EQ(copies[i].copy.copies, 2u) << turn;
      EXPECT_EQ(copies[i].copy.lead, (2 - static_cast<int>(i)) * turn) << turn;
    }
    EXPECT_NEAR(copies[0].copy.levelDb, 20 * std::log10(0.0003), 0.1) << turn;
  }
}

// A recording of a good deck with a copy of the tape 1.5 s early and late, 35 dB down.
class PrintThroughRun : public TapeprepTest {
 protected:
  static tapegen::Recording goodDeck() {
    tapegen::Recording r = at(44100);
    r.response = {40, 12000};
    r.wow = {0.08, 0.8};
    r.flutter = {0.04, 12};
    r.tape.amplitude = 70;
    r.tape.noise = 0.08;
    r.pinkNoise = 0.12;
    r.leadIn = r.leadOut = 2;
    return r;
  }
  static void printThrough(tapegen::Sound& sound, double db = -35, double seconds = 1.5) {
    const auto shift = static_cast<std::size_t>(seconds * sound.rate);
    const double gain = std::pow(10.0, db / 20);
    const std::vector<double> tape = sound.samples;
    for (std::size_t i = 0; i < tape.size(); ++i) {
      if (i + shift < tape.size()) sound.samples[i] += gain * tape[i + shift];
      if (i >= shift) sound.samples[i] += gain * tape[i - shift];
    }
  }
  BatchResult prepare(const tapegen::Sound& sound) {
    writeSound(sound);
    return tapeprep({"--json", "--extract=files", "--output=p.wav", "tape.wav"});
  }
};

TEST_F(PrintThroughRun, IsReportedAndNeitherAFileNorMoreOfOne) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    const Bytes file = payload(2000, seed);
    tapegen::Sound sound = soundOf({file}, goodDeck());
    printThrough(sound);
    const BatchResult result = prepare(sound);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_EQ(valuesOf(result.out, "verdict"), Words{"clean"}) << result.out;
    EXPECT_EQ(readFile("files/01.bin"), file);
    EXPECT_FALSE(std::filesystem::exists(dir / "files/02.bin"));
    const std::string copies = result.out.substr(result.out.find("\"print_through\""));
    EXPECT_EQ(valuesOf(copies, "copies").front(), "1") << result.out;
    EXPECT_NEAR(std::stod(valuesOf(copies, "level_db").front()), -35, 1.5);
    EXPECT_NEAR(std::stod(valuesOf(copies, "before_s").front()), 1.5, 0.05);
    EXPECT_EQ(decode("p.wav"), file);
    std::filesystem::remove_all(dir / "files");
  }
}

TEST_F(PrintThroughRun, BehindAFileAddsNoBytesToIt) {
  const Bytes file = payload(2000, 4);
  tapegen::Sound sound = soundOf({file}, goodDeck());
  const std::vector<double> tape = sound.samples;
  printThrough(sound);
  // Only the late copy: the early one is taken out again.
  const auto shift = static_cast<std::size_t>(1.5 * sound.rate);
  for (std::size_t i = 0; i + shift < tape.size(); ++i)
    sound.samples[i] -= std::pow(10.0, -35.0 / 20) * tape[i + shift];
  const BatchResult result = prepare(sound);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(readFile("files/01.bin"), file);
  const std::string copies = result.out.substr(result.out.find("\"print_through\""));
  EXPECT_NEAR(std::stod(valuesOf(copies, "before_s").front()), -1.5, 0.05) << result.out;
  const std::string text = tapeprep({"tape.wav", "p.wav"}).err;
  EXPECT_NE(text.find("print-through of file 1 at -35 dB, 1.5 s after it"), std::string::npos)
      << text;
}

TEST_F(PrintThroughRun, AQuietFileIsAFile) {
  // A whole tape far too quiet, and a second file 20 dB below the first, with other bytes.
  const Bytes first = payload(300, 5), second = payload(300, 6);
  tapegen::Recording quiet = goodDeck();
  quiet.tape.amplitude = 2;
  const tapegen::Sound alone = soundOf({first}, quiet);
  EXPECT_EQ(prepare(alone).status, 0);
  EXPECT_EQ(readFile("files/01.bin"), first);
  tapegen::Sound both = soundOf({first}, goodDeck());
  tapegen::Recording lower = goodDeck();
  lower.tape.amplitude = 7;
  const tapegen::Sound next = soundOf({second}, lower);
  both.samples.insert(both.samples.end(), next.samples.begin(), next.samples.end());
  const BatchResult result = prepare(both);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(readFile("files/01.bin"), first);
  EXPECT_EQ(readFile("files/02.bin"), second);
  EXPECT_EQ(valuesOf(result.out, "copies"), Words{});
}

}  // namespace
