/*
 * Feeds bits into the byte assembler and checks what comes out: the bytes of the output file, the
 * console log, the sync melody and the debug traces. Bits shift through a register until it equals
 * the sync value; from then on eight bits make a byte, the first SKIP bytes are dropped, and the
 * rest are translated, counted, written and logged. The settings, the translation table, the
 * counters and the output file are globals, so the assembler tests call start() before the first
 * bit and close the file before reading it back.
 */
#include "output/byte_assembler.h"

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/program_state.h"
#include "app/settings.h"
#include "decoder/extremum_search.h"
#include "output/output_file.h"
#include "output/translation_table.h"
#include "support/program_test.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Tones = std::vector<std::pair<unsigned, unsigned>>;

const Tones kSyncMelody = {{0, 200},   {400, 100}, {480, 100}, {560, 100}, {560, 100},
                           {400, 100}, {500, 100}, {560, 100}, {350, 100}, {600, 100},
                           {460, 100}, {570, 100}, {700, 100}, {500, 200}};

class AssemblerTest : public ProgramTest {
 protected:
  // The assembler changes the settings as it runs: SYNC becomes 1 at the sync byte and SKIP counts
  // down to 0. Without a reset the next test would start already in sync.
  AssemblerTest() { resetSettings(); }

  // The settings are final here: the table is built and the file opened, as the run does.
  void start(const std::vector<std::string>& words = {}) {
    // The words come first because the later steps depend on them: BINARY decides both the default
    // SKIP (5 bytes in text mode, 4 in binary) and the contents of the table.
    parseCommandLine(words);
    applySkipDefault();
    buildTranslationTable();
    ASSERT_TRUE(outputFile.open(path("out.bin"), 0, 0));
  }
  static void pushByte(std::uint8_t byte) {
    // The highest bit goes first, so 0xE6 is pushed as 1 1 1 0 0 1 1 0.
    for (int i = 7; i >= 0; --i) pushBit(static_cast<std::int16_t>((byte >> i) & 1));
  }
  static void pushBytes(const Bytes& bytes) {
    for (std::uint8_t b : bytes) pushByte(b);
  }
  Bytes written() {
    // Written bytes may still sit in a buffer; closing brings them into the file before it is
    // read.
    outputFile.close();
    return readFile("out.bin");
  }
};

TEST_F(AssemblerTest, SyncByteThenDroppedHeaderThenTextLog) {
  start();
  candidatePos = 4242;
  pushBytes({0x00, 0x12, 0xE6});
  EXPECT_EQ(settings.SYNC, 1);
  EXPECT_EQ(io->events, platform::soundOf(kSyncMelody) +
                            platform::Events{platform::Event::console("\r\n      4242:   ")})
      << "the melody, then the first line of the log";
  pushBytes({1, 2, 3, 4, 5});  // the five header bytes of text mode
  EXPECT_EQ(byteCount, 0);
  // 'H' and 'I' lie below 0x60 and pass unchanged. 0x61 becomes 0x80, which the console shows as a
  // Cyrillic letter, and 0x7F becomes 0x00, shown as a space.
  pushBytes({'H', 'I', 0x61, 0x7F});
  EXPECT_EQ(byteCount, 4);
  EXPECT_EQ(io->consoleStream, "\r\n      4242:   HI\u0410 ");
  EXPECT_EQ(written(), (Bytes{'H', 'I', 0x80, 0x00}));
}

TEST_F(AssemblerTest, CarriageReturnInTextModeWithTheLogOn) {
  start({"SKIP=0", "NOMUSIC"});
  candidatePos = 7;
  pushByte(0xE6);
  // Moved between the sync byte and the carriage return to show that a log line takes the position
  // current when it begins: 7 for the first, 99 for the second.
  candidatePos = 99;
  pushBytes({'A', 0x0D, 0x0A, 'B'});
  // With the log on, the carriage return brings an extra line feed into the file. The tape's own
  // 0x0A follows it, hence two in a row.
  EXPECT_EQ(written(), (Bytes{'A', 0x0D, 0x0A, 0x0A, 'B'}));
  EXPECT_EQ(byteCount, 4) << "the added line feed is not counted";
  EXPECT_EQ(io->consoleStream, "\r\n         7:   A\r\r\n        99:   \nB");
  EXPECT_TRUE(io->toneList().empty());
}

TEST_F(AssemblerTest, CarriageReturnWithTheLogOffIsWrittenAlone) {
  start({"SKIP=0", "PRINT=0"});
  pushBytes({0xE6, 'A', 0x0D, 'B'});
  EXPECT_EQ(written(), (Bytes{'A', 0x0D, 'B'}));
  EXPECT_EQ(io->consoleStream, "") << "no melody, no log line at the sync byte with PRINT 0";
  EXPECT_TRUE(io->toneList().empty());
  EXPECT_EQ(settings.SYNC, 1);
}

TEST_F(AssemblerTest, BinaryLogSixteenBytesToALine) {
  start({"BINARY", "NOMUSIC"});
  candidatePos = 5000;
  pushByte(0xE6);
  pushBytes({9, 9, 9, 9});  // binary mode drops four
  Bytes payload;
  // The values 0x60 to 0x70 are ones that text mode would translate, so finding them unchanged
  // shows that the table is the identity here.
  for (int i = 0; i < 17; ++i) payload.push_back(static_cast<std::uint8_t>(0x60 + i));
  pushBytes(payload);
  EXPECT_EQ(written(), payload) << "binary mode translates nothing";
  // The first line is numbered 0 although candidatePos is already 5000; the line that holds the
  // 17th byte shows 5000.
  EXPECT_EQ(
      io->consoleStream,
      "\r\n         0:   60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F \r\n      5000:   70 ");
}

TEST_F(AssemblerTest, BinaryLineBreaksFollowTheByteCountAcrossAPausedLog) {
  start({"BINARY", "NOMUSIC", "SKIP=0"});
  pushByte(0xE6);
  settings.PRINT = 0;
  // These ten bytes are not logged but still counted, so only six more fit on the line before the
  // count reaches 16 and the seventh 0xBB lands on a new one.
  pushBytes(Bytes(10, 0xAA));
  settings.PRINT = 1;
  candidatePos = 1;
  pushBytes(Bytes(7, 0xBB));
  EXPECT_EQ(io->consoleStream, "\r\n         0:   BB BB BB BB BB BB \r\n         1:   BB ");
}

struct SyncCase {
  // Wider than the eight-bit register and signed, so the table can also ask for values that no
  // register content equals.
  std::int16_t synxro;
  Bytes bits;
  bool matches;
};

class SyncTable : public AssemblerTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SyncTable, MatchesOnTheRegisterAsItFills) {
  start({"PRINT=0"});
  settings.SYNXRO = GetParam().synxro;
  for (std::uint8_t bit : GetParam().bits) pushBit(bit);
  EXPECT_EQ(settings.SYNC != 0, GetParam().matches);
}

// The register starts at zero and is compared after each bit, without waiting for eight: a single
// 0 matches 0, and two ones match 3. Seven bits of 0xE6 give only 0x73; the eighth completes it,
// wherever the byte begins in the stream. The register is compared as an unsigned number with the
// whole setting, so 256 does not match a register of 0, nor -1 one of 0xFF, nor -26 one of 0xE6.
INSTANTIATE_TEST_SUITE_P(
    Values, SyncTable,
    ::testing::Values(SyncCase{0, {0}, true}, SyncCase{3, {1, 1}, true},
                      SyncCase{0xE6, {1, 1, 1, 0, 0, 1, 1}, false},
                      SyncCase{0xE6, {0, 1, 1, 1, 0, 0, 1, 1, 0}, true},
                      SyncCase{256, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
                      SyncCase{-1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, false},
                      SyncCase{-26, {1, 1, 1, 0, 0, 1, 1, 0}, false}));

TEST_F(AssemblerTest, InSyncFromTheCommandLine) {
  start({"SYNC=1", "SKIP=1", "BINARY"});
  // Already in sync, the assembler takes 0x11 as the one byte to skip, and 0xE6 is plain data that
  // gets written.
  pushBytes({0x11, 0xE6, 0x22});
  EXPECT_EQ(written(), (Bytes{0xE6, 0x22}));
  EXPECT_TRUE(io->toneList().empty());
  EXPECT_EQ(io->consoleStream, "E6 22 ") << "no sync melody and no first log line";
}

TEST_F(AssemblerTest, DebugTracesOfBitsAndCharacters) {
  start({"SYNC=1", "SKIP=0", "DEBUG", "PRINT=0"});
  pushByte(0x07);
  const std::string zero = "<><><><><><> ЗАПИСЬ 0 <><><><>\n\n";
  const std::string one = "<><><><><><> ЗАПИСЬ 1 <><><><>\n\n";
  // 0x07 is 00000111: five traces of a 0, three of a 1, and the character's trace only after its
  // last bit.
  EXPECT_EQ(io->stdoutText, zero + zero + zero + zero + zero + one + one + one +
                                "\n<><><><><><><> СИМВОЛ • = 7\n\n");
}

TEST_F(AssemblerTest, DroppedBytesAreNeitherTracedNorCounted) {
  start({"SYNC=1", "DEBUG", "PRINT=0"});
  pushBytes(Bytes(5, 'x'));
  EXPECT_EQ(io->stdoutText.find("СИМВОЛ"), std::string::npos);
  EXPECT_EQ(byteCount, 0);
  EXPECT_EQ(settings.SKIP, 0);
  pushByte('Y');
  EXPECT_EQ(written(), (Bytes{'Y'}));
}

// The bit recovery hands on what every extremum carries, and most carry none now and then:
// no bit changes nothing, whether searching for the sync byte, inside a byte, at its last
// bit, or tracing; and one bit is pushBit's.
TEST_F(AssemblerTest, AnExtremumWithoutABitLeavesTheAssemblerAsItWas) {
  start({"SKIP=0", "BINARY"});
  // Snapshots the state, hands on zero bits and expects no difference. The event count also
  // catches any sound or output that would leave the registers untouched.
  auto nothing = [this](const char* where) {
    const std::uint8_t shift = shiftRegister;
    const std::int16_t bits = bitCount;
    const std::int16_t sync = settings.SYNC;
    const std::size_t events = io->events.size();
    pushBits(0, 0);
    EXPECT_EQ(shiftRegister, shift) << where;
    EXPECT_EQ(bitCount, bits) << where;
    EXPECT_EQ(settings.SYNC, sync) << where;
    EXPECT_EQ(io->events.size(), events) << where;
  };
  nothing("searching for the sync byte");
  pushBytes({0xE6});
  // Pushes 0 1 0 1 0 1 0; the 1 after the loop completes 0b01010101.
  for (int bit = 0; bit < 7; ++bit) {
    nothing("inside a byte");
    pushBits(1, bit & 1);
  }
  nothing("before the last bit of a byte");
  pushBits(1, 1);
  nothing("after a byte");
  settings.DEBUG = 1;
  nothing("tracing");
  // The ninth bit starts a second byte that is never completed, so it is traced but neither
  // counted nor written.
  pushBits(1, 0);
  EXPECT_EQ(io->stdoutText, "<><><><><><> ЗАПИСЬ 0 <><><><>\n\n");
  EXPECT_EQ(byteCount, 1);
  EXPECT_EQ(written(), (Bytes{0b0101'0101}));
}

TEST(TranslationTable, TextModeMapsTheCyrillicCapitals) {
  resetProgramState();
  buildTranslationTable();
  // Indexed by code minus 0x60: code 0x63 gives expected[3], which is 0x96.
  const std::uint8_t expected[32] = {0x9E, 0x80, 0x81, 0x96, 0x84, 0x85, 0x94, 0x83,
                                     0x95, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E,
                                     0x8F, 0x9F, 0x90, 0x91, 0x92, 0x93, 0x86, 0x82,
                                     0x9C, 0x9B, 0x87, 0x98, 0x9D, 0x99, 0x97, 0x00};
  for (int code = 0; code < 256; ++code) {
    const int want = code >= 0x60 && code <= 0x7F ? expected[code - 0x60] : code;
    EXPECT_EQ(TranslationTable[code], want) << code;
  }
  settings.BINARY = 1;
  // The table does not follow the setting by itself; it has to be built again after BINARY
  // changes.
  buildTranslationTable();
  for (int code = 0; code < 256; ++code) EXPECT_EQ(TranslationTable[code], code);
  resetProgramState();
}

TEST_F(AssemblerTest, FailedWritesAreRememberedUntilTheClose) {
  ASSERT_TRUE(outputFile.open("/dev/full", 0, 0));
  // /dev/full refuses whatever is written to it, yet the refusal is only looked for at the close.
  outputFile.writeByte('x');
  EXPECT_FALSE(outputFile.close());
  EXPECT_TRUE(outputFile.close()) << "the failure is told once, and the file is free again";
}

}  // namespace
