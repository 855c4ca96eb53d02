/*
 * Checks how the distances between signal peaks become bits. tapeOf draws the samples, the fixture
 * loads them into the shared sampleStream, and decode runs the recovery until the input is used up
 * and the program exits. Results are read from the debug trace, the shift register or the console.
 * The last two tests call stepBitRecovery themselves to see which state follows a jump.
 */
#include "decoder/bit_recovery.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/command_line.h"
#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "decoder/extremum_search.h"
#include "decoder/sample_stream.h"
#include "output/byte_assembler.h"
#include "support/program_test.h"

namespace {

constexpr int kShort = 12;
constexpr int kLong = 24;
constexpr int S = kShort;
constexpr int L = kLong;
// Later than any poll of these short runs: only a blocking read sees the key.
constexpr std::uint64_t kTyped = 1000000;

// A clean signal: a maximum 12 samples in, then minima and maxima in turn at the given
// distances, joined by straight slopes, and a last slope that the input ends on.
std::vector<std::uint8_t> tapeOf(const std::vector<int>& distances) {
  // This is sample 0 and the ramps append after it, so each extremum stands at the sum of the
  // lengths so far: {S, L} gives a maximum at 12, a minimum at 24 and a maximum at 48.
  std::vector<int> levels = {128};
  auto rampTo = [&levels](int level, int length) {
    const int from = levels.back();
    for (int i = 1; i <= length; ++i) levels.push_back(from + (level - from) * i / length);
  };
  rampTo(200, 12);
  bool nextIsMin = true;
  for (int d : distances) {
    rampTo(nextIsMin ? 50 : 200, d);
    nextIsMin = !nextIsMin;
  }
  // Without this slope the last extremum would be the last sample, with nothing after it to show
  // that the signal has turned.
  rampTo(nextIsMin ? 50 : 200, 24);
  return std::vector<std::uint8_t>(levels.begin(), levels.end());
}

class BitRecoveryTest : public ProgramTest {
 protected:
  BitRecoveryTest() {
    resetSettings();
    settings.BEG = 1;
    settings.NOMUSIC = 1;
    settings.SYNXRO = -1;  // never in sync: the bits only pass through the register
  }
  void load(const std::vector<int>& distances) {
    writeFile("raw", tapeOf(distances));
    ASSERT_TRUE(sampleStream.open(path("raw")));
  }
  // The first extremum must be found before the recovery starts, because the first distance is
  // measured from it. untilExit catches the exit and returns its code.
  int decode() {
    return untilExit([] {
      findFirstExtremum();
      runBitRecovery();
    });
  }
  // The bits as the debug trace names them.
  std::string tracedBits() {
    // The digit is required because the closing message can hold the same word, followed by text,
    // and must not count as a bit.
    static const std::regex bit("ЗАПИСЬ ([01])");
    std::string bits;
    for (std::sregex_iterator it(io->stdoutText.begin(), io->stdoutText.end(), bit), end; it != end;
         ++it)
      bits += (*it)[1].str();
    return bits;
  }
};

// A minimum carries a 0 and a maximum a 1. A long distance leads straight to the other bit; a
// short one after a bit leads to a boundary, and a second short one repeats the bit.
struct SequenceCase {
  std::vector<int> distances;
  const char* bits;
};

class SequenceTable : public BitRecoveryTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(SequenceTable, IntervalsBecomeBits) {
  load(GetParam().distances);
  settings.DEBUG = 1;
  EXPECT_EQ(decode(), 255);
  EXPECT_EQ(tracedBits(), GetParam().bits);
}

TEST_P(SequenceTable, NormalModeTakesTheSameBits) {
  load(GetParam().distances);
  decode();
  const std::string bits = GetParam().bits;
  unsigned expected = 0;
  for (char b : bits) expected = ((expected << 1) | (b - '0')) & 0xFF;
  EXPECT_EQ(shiftRegister, expected);
}

// The first row reads: short to 0, long to 1, short to a boundary, short to 1, long to 0, short to
// a boundary, short to 0, hence 01100.
INSTANTIATE_TEST_SUITE_P(Intervals, SequenceTable,
                         ::testing::Values(SequenceCase{{S, L, S, S, L, S, S}, "01100"},
                                           SequenceCase{{S, L, L, L, L}, "01010"},
                                           SequenceCase{{S, S, S, S, S, S, S, S}, "0000"},
                                           SequenceCase{{L, L}, "01"},
                                           SequenceCase{{S, L, S, S, S, S}, "0111"}));

// With MIN 0 the stream stands after a step of debug mode just as after one of normal mode.
TEST_F(BitRecoveryTest, DebugModeTracesEveryBitInSyncToo) {
  load(std::vector<int>(12, L));
  settings.DEBUG = settings.SYNC = 1;
  settings.MIN = 0;
  decode();
  EXPECT_EQ(tracedBits(), "010101010101");
}

TEST_F(BitRecoveryTest, WaitTracesAtEveryEntry) {
  load({S, S, S, S});
  settings.DEBUG = 1;
  decode();
  const std::string& out = io->stdoutText;
  std::size_t count = 0;
  for (std::size_t at = out.find("\nЖдем нуль...\n"); at != std::string::npos;
       at = out.find("\nЖдем нуль...\n", at + 1))
    ++count;
  EXPECT_EQ(count, 3u) << "entered at the start and after each boundary maximum";
  EXPECT_EQ(out.find("Ждем единицу"), std::string::npos);
}

TEST_F(BitRecoveryTest, LongPeriodBeforeTheFirstByteIsSilent) {
  // No byte has been counted yet at this long distance; AlertTable sets byteCount to 1 to get its
  // alert.
  load({L, S});
  settings.NOSOUND = 1;
  decode();
  EXPECT_EQ(io->consoleStream, "");
  EXPECT_TRUE(io->toneList().empty());
  EXPECT_EQ(io->blockingKeyReads, 0);
}

struct AlertCase {
  std::uint16_t key;
  bool bitTaken;
};

class AlertTable : public BitRecoveryTest, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(AlertTable, LongPeriodWhereAShortOneWasDue) {
  // 0 (short), 1 (long), boundary (short), then the repeated 1 comes after a long interval.
  load({S, L, S, L});
  settings.NOSOUND = 1;
  byteCount = 1;
  io->pressKey(GetParam().key, kTyped);  // typed once the alert waits for it
  EXPECT_EQ(decode(), 255);
  // The late maximum is at 12 + 12 + 24 + 12 + 24 = 84, and 6 more give 90, shown as 5a.
  const std::int32_t where = 12 + S + L + S + L + 6;  // MIN past the late maximum
  char position[16];
  std::snprintf(position, sizeof position, "%x", where);
  const std::string alert = "\r\nОшибка Длинный период при поиске начала Maximum\r\nПо адресу " +
                            std::string(position) + "(H) Продолжить...";
  EXPECT_EQ(io->consoleStream, GetParam().bitTaken ? alert + "\r\n" : alert);
  EXPECT_EQ(io->toneList(), (std::vector<std::pair<unsigned, unsigned>>{{100, 300}}))
      << "the alert sounds even under NOSOUND";
  EXPECT_EQ(shiftRegister, GetParam().bitTaken ? 0b011 : 0b01);
  EXPECT_NE(io->stdoutText.find("Декодировано 1 байтов"), std::string::npos);
}

// The answer is judged by the full key code: 0x1B without its high byte does not count as ESC
// here, so the run goes on and takes the bit.
INSTANTIATE_TEST_SUITE_P(Answers, AlertTable,
                         ::testing::Values(AlertCase{platform::kKeyEsc, false},
                                           AlertCase{0x3920, true}, AlertCase{0x011B & 0xFF, true},
                                           AlertCase{platform::kKeyEnter, true}));

TEST_F(BitRecoveryTest, LowerCaseGDuringASearchLeadsToAfterOne) {
  load({S, L, S, L, S});
  findFirstExtremum();
  ASSERT_EQ(stepBitRecovery(BitState::WaitZero), BitState::AfterZero);
  io->typeChar('g');
  io->setInput("40\n");
  const std::uint8_t before = shiftRegister;
  // The prompt asks for an address just after a 1, so the next state follows from the jump and not
  // from the 0 read last.
  EXPECT_EQ(stepBitRecovery(BitState::AfterZero), BitState::AfterOne);
  EXPECT_EQ(shiftRegister, before) << "no bit is taken";
  EXPECT_EQ(sampleStream.tell(), 40);
  EXPECT_EQ(lastTransition, 40);
  EXPECT_EQ(settings.SYNC, 1);
}

TEST_F(BitRecoveryTest, UpperCaseGJumpsButTheSearchGoesOn) {
  load({S, L, S, L, S});
  findFirstExtremum();
  io->typeChar('G');
  // Position 1 lies on the rise to the maximum at 12, so the search has to pass that peak before
  // it settles on the minimum at 24.
  io->setInput("1\n");
  EXPECT_EQ(stepBitRecovery(BitState::WaitZero), BitState::AfterZero);
  EXPECT_EQ(candidatePos, 12 + S) << "the first minimum after the jump's position";
}

}  // namespace
