// Recordings decoded from end to end: the output file, the log in the console window and
// the summary, for clean tapes, for tapes with hiss and jitter, and for tapes that vary in
// level, offset, overload and speed as real ones do.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/program_state.h"
#include "e2e/tape_test.h"
#include "tools/tape_text.h"

namespace e2e {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The rows of the console window from the one that shows `first` on, as many as `count`.
std::vector<std::string> windowRowsFrom(const std::vector<std::string>& window,
                                        const std::string& first, std::size_t count) {
  const auto at = std::find(window.begin(), window.end(), first);
  if (at == window.end()) return {};
  return {at, at + static_cast<long>(std::min<std::size_t>(count, window.end() - at))};
}

std::string head(std::int32_t position) { return logHead(position).substr(2); }

using DecodeTest = TapeTest;

TEST_F(DecodeTest, TextModeWritesTheTranslatedTextAndLogsItLineByLine) {
  // On tape: Latin capitals, digits and signs as they are, the Cyrillic capitals in their
  // 7-bit codes ("ПРИВЕТ"), 0x7F, carriage returns; the header holds the sync byte twice.
  const Bytes tape = {'K', 'A',  'R',  'M',  'I',  'N',  'E',  ' ',  '0', '1', '2',  '3',
                      ' ', 0x70, 0x72, 0x69, 0x77, 0x65, 0x74, 0x0D, '@', '[', '\\', ']',
                      '^', '_',  0x7F, 0x0D, 'L',  'I',  'N',  'E',  ' ', '3'};
  tapegen::Frame frame = tapegen::makeFrame(tape, 0);
  frame.header = {0xE6, 0xE6, 0x0D, 'X', 0xFF};
  const tapegen::Signal signal = record(frame);

  EXPECT_EQ(run(words()), 255);

  const Bytes expected = {'K', 'A',  'R',  'M',  'I',  'N',  'E',  ' ',  '0',  '1', '2', '3',
                          ' ', 0x8F, 0x90, 0x88, 0x82, 0x85, 0x92, 0x0D, 0x0A, '@', '[', '\\',
                          ']', '^',  '_',  0x00, 0x0D, 0x0A, 'L',  'I',  'N',  'E', ' ', '3'};
  EXPECT_EQ(readFile("out.bin"), expected);
  EXPECT_TRUE(contains(io->stdoutText, "\nЗАПИСЬ ПРЕКРАЩЕНА\n" + countLine(34))) << io->stdoutText;

  // Each line of the log is headed by the position of the turn that ended the byte before.
  const std::string log = logHead(endOf(frame, signal, -1)) + "KARMINE 0123 ПРИВЕТ\r" +
                          logHead(endOf(frame, signal, 19)) + "@[\\]^_ \r" +
                          logHead(endOf(frame, signal, 27)) + "LINE 3";
  EXPECT_TRUE(io->consoleStream.ends_with(log)) << io->consoleStream;
  EXPECT_FALSE(contains(io->consoleStream, "X")) << "the header bytes are dropped unseen";
  const std::vector<std::string> lines = {head(endOf(frame, signal, -1)) + "KARMINE 0123 ПРИВЕТ",
                                          head(endOf(frame, signal, 19)) + "@[\\]^_",
                                          head(endOf(frame, signal, 27)) + "LINE 3"};
  EXPECT_EQ(windowRowsFrom(rows(11, 24), lines[0], 4), lines);
}

TEST_F(DecodeTest, BinaryModeWritesEveryByteValueAndLogsSixteenToALine) {
  Bytes payload(256);
  for (int i = 0; i < 256; ++i) payload[i] = static_cast<std::uint8_t>(i);
  tapegen::Frame frame = tapegen::makeFrame(payload, 0);
  frame.header = {0xE6, 0x0D, 0x00, 0xFF};
  const tapegen::Signal signal = record(frame);

  EXPECT_EQ(run(words({"BINARY"})), 255);

  EXPECT_EQ(readFile("out.bin"), payload);
  EXPECT_TRUE(contains(io->stdoutText, countLine(256))) << io->stdoutText;
  std::vector<std::string> lines = {head(0)};
  std::string log = logHead(0);
  for (int i = 0; i < 256; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", i);
    log += hex;
    lines.back() += hex;
    if (i % 16 == 15) {
      log += logHead(endOf(frame, signal, i));
      lines.back().pop_back();  // the screen row ends at its last glyph
      lines.push_back(head(endOf(frame, signal, i)));
    }
  }
  lines.back().erase(lines.back().find_last_not_of(' ') + 1);
  EXPECT_TRUE(io->consoleStream.ends_with(log)) << io->consoleStream;
  // The window of 14 rows shows the last 14 lines of the log.
  EXPECT_EQ(rows(11, 24), std::vector<std::string>(lines.end() - 14, lines.end()));
}

// Hiss and jitter that a careful decoder reads without a single wrong byte.
struct DamageCase {
  const char* name;
  bool binary;
  double noise, jitter;
  unsigned seed;
};

class DamagedTape : public TapeTest, public ::testing::WithParamInterface<DamageCase> {};

const Bytes kTextAlphabet = [] {
  Bytes letters;
  for (int c = ' '; c < 0x60; ++c) letters.push_back(static_cast<std::uint8_t>(c));
  for (int c = 0x80; c < 0xA0; ++c) letters.push_back(static_cast<std::uint8_t>(c));  // А to Я
  return letters;
}();

TEST_P(DamagedTape, DecodesByteExact) {
  const DamageCase& c = GetParam();
  const tapegen::Tape tape{.jitter = c.jitter, .noise = c.noise, .seed = c.seed};
  // A text is written in code page 866 and goes on the tape as the system keeps it.
  const Bytes source =
      c.binary ? randomBytes(1500, c.seed) : randomText(1500, kTextAlphabet, c.seed);
  record(tapegen::makeFrame(c.binary ? source : tapegen::tapeText(source), c.binary ? 4 : 5), tape);

  EXPECT_EQ(run(words({c.binary ? "BINARY" : "BINARY=0"})), 255);

  const Bytes file = readFile("out.bin");
  const Bytes expected = c.binary ? source : withLineFeeds(source);
  ASSERT_EQ(file.size(), expected.size());
  EXPECT_TRUE(file == expected) << "first wrong byte at "
                                << std::mismatch(file.begin(), file.end(), expected.begin()).first -
                                       file.begin();
  EXPECT_TRUE(contains(io->stdoutText, countLine(1500))) << io->stdoutText;
  EXPECT_FALSE(contains(io->consoleStream, "Ошибка")) << "no interval was misread";
}

INSTANTIATE_TEST_SUITE_P(HissAndJitter, DamagedTape,
                         ::testing::Values(DamageCase{"BinaryHiss2Jitter1", true, 2.0, 1.0, 1},
                                           DamageCase{"BinaryHiss2Jitter1Again", true, 2.0, 1.0, 2},
                                           DamageCase{"BinaryHiss3", true, 3.0, 0.0, 3},
                                           DamageCase{"BinaryJitter2", true, 0.0, 2.0, 4},
                                           DamageCase{"TextHiss2Jitter1", false, 2.0, 1.0, 5},
                                           DamageCase{"TextHiss3", false, 3.0, 0.0, 6},
                                           DamageCase{"TextJitter2", false, 0.0, 2.0, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tapes as they come: quiet or overloaded, with a wandering offset, clipped, fast or slow
// (with a bit length to match where the speed is far from the usual).
struct TapeCase {
  const char* name;
  tapegen::Tape tape;
  std::vector<std::string> words;
};

class VariedTape : public TapeTest, public ::testing::WithParamInterface<TapeCase> {};

TEST_P(VariedTape, DecodesByteExact) {
  const Bytes payload = randomBytes(400, 11);
  record(tapegen::makeFrame(payload, 4), GetParam().tape);
  std::vector<std::string> more = {"BINARY"};
  more.insert(more.end(), GetParam().words.begin(), GetParam().words.end());

  EXPECT_EQ(run(words(more)), 255);

  EXPECT_TRUE(readFile("out.bin") == payload);
  EXPECT_TRUE(contains(io->stdoutText, countLine(400))) << io->stdoutText;
  EXPECT_FALSE(contains(io->consoleStream, "Ошибка"));
}

using Tape = tapegen::Tape;

INSTANTIATE_TEST_SUITE_P(
    Tapes, VariedTape,
    ::testing::Values(
        TapeCase{"Faint", Tape{.amplitude = 3}, {}},
        TapeCase{"QuietWithHiss", Tape{.amplitude = 25, .noise = 0.5}, {}},
        TapeCase{"OverloadedInput", Tape{.amplitude = 180}, {}},
        TapeCase{"WanderingOffset", Tape{.drift = 40, .driftPeriod = 1000}, {}},
        TapeCase{"QuicklyWanderingOffset", Tape{.drift = 30, .driftPeriod = 300}, {}},
        TapeCase{"ClippedAtHalf", Tape{.clip = 50}, {}},
        TapeCase{"ClippedHard", Tape{.clip = 20}, {}},
        TapeCase{"ClippedAndOffset", Tape{.drift = 10, .driftPeriod = 2000, .clip = 70}, {}},
        TapeCase{"ShortHalfCells", Tape{.halfCell = 10}, {}},
        TapeCase{"LongHalfCells", Tape{.halfCell = 16}, {}},
        TapeCase{"HalfCellsBetweenSamples", Tape{.halfCell = 11.3}, {}},
        TapeCase{"SlowTape", Tape{.halfCell = 40}, {"N=60"}},
        TapeCase{"FastTape", Tape{.halfCell = 6}, {"N=9", "MIN=3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DecodeTest, AFailedWriteIsReportedAfterTheSummaryAndChangesNothingElse) {
  record(tapegen::makeFrame(tapegen::tapeText({'O', 'N', 'E', 0x0D, 'T', 'W', 'O', 0x0D}), 5));
  const std::vector<std::string> good = {"IN=" + path("tape.wav"), "OUT=" + path("out.bin")};
  EXPECT_EQ(run(good), 255);
  const std::string out = io->stdoutText, console = io->consoleStream;
  const auto tones = io->toneList();
  ASSERT_TRUE(contains(out, countLine(8))) << out;

  resetProgramState();
  io->clearHistory();
  io->clockMs = 0;
  EXPECT_EQ(run({"IN=" + path("tape.wav"), "OUT=/dev/full"}), 255);

  std::string expected = out;
  for (std::size_t at; (at = expected.find(path("out.bin"))) != std::string::npos;)
    expected.replace(at, path("out.bin").size(), "/dev/full");
  EXPECT_EQ(io->stdoutText, expected + "Ошибка записи в файл '/dev/full'\n");
  EXPECT_EQ(io->events.back(), platform::Event::out("Ошибка записи в файл '/dev/full'\n"))
      << "after the closing melody";
  EXPECT_EQ(io->consoleStream, console);
  EXPECT_EQ(io->toneList(), tones) << "the melodies play as in a good run";
}

TEST_F(DecodeTest, TheDemoTapeDecodesToItsText) {
  EXPECT_EQ(run({"IN=" TARN_DEMO_WAVE, "OUT=" + path("demo.txt"), "NOMUSIC"}), 255);
  const Bytes text = readFile("demo.txt");
  std::ifstream source(TARN_DEMO_TEXT, std::ios::binary);
  EXPECT_TRUE(text == Bytes(std::istreambuf_iterator<char>(source), {}));
  EXPECT_GT(text.size(), 100u);
}

}  // namespace
}  // namespace e2e
