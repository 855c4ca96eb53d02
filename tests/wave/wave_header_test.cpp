/*
 * Checks how readWaveHeader() walks the chunks of a recording, lists them on the console and sets
 * settings.BEG to the place where decoding starts. One set of builders puts files together byte by
 * byte, and another spells the listing expected for them, so that whole strings can be compared.
 * Tables of cases drive the parameterised tests, which write in.wav, walk it in this process and
 * look at the captured console text. Some tests also start the real program as a separate process.
 * Others cover keys pressed during a walk, warnings about unsuitable files, and the walk's place
 * in a full run.
 */
#include "wave/wave_header.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"
#include "decoder/sample_stream.h"
#include "support/batch_run.h"
#include "support/program_test.h"
#include "tools/wave_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// --- Files, put together chunk by chunk -------------------------------------------------

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Low byte first, as RIFF stores numbers: 1036, or 0x40C, becomes 0C 04 00 00.
Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A chunk as RIFF lays it out: id, size, body, and a pad byte after a body of odd size.
Bytes chunk(std::string_view id, const Bytes& body) {
  // The size counts the body alone, without the eight header bytes or the pad: "tape1" is stored
  // with size 5 in a chunk of 14 bytes.
  Bytes bytes = cat({text(id), le32(static_cast<std::uint32_t>(body.size())), body});
  if (body.size() % 2 != 0) bytes.push_back(0);
  return bytes;
}

// The RIFF size counts all that follows it, including the four bytes of the form id. For the usual
// file that is 4, plus 24 for the format chunk, plus 1008 for the data chunk, which makes 1036.
Bytes riff(const Bytes& chunks) {
  return cat(
      {text("RIFF"), le32(static_cast<std::uint32_t>(4 + chunks.size())), text("WAVE"), chunks});
}

Bytes pattern(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

// 8-bit mono at 11025 samples per second, as the usual 16-byte format body and as the
// 18-byte one that many editors write (with an empty extension).
const Bytes kFormat16 = {0x01, 0x00, 0x01, 0x00, 0x11, 0x2B, 0x00, 0x00,
                         0x11, 0x2B, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00};
// Objects at namespace scope in one file are built in order of definition, so this must stay below
// kFormat16.
const Bytes kFormat18 = cat({kFormat16, {0x00, 0x00}});
const Bytes kSamples = Bytes(1000, 0x80);  // silence: decoding finds nothing and ends

// --- The listing, line by line ----------------------------------------------------------

const std::string kHead = "---------------- DECODE WAVE-FORMAT ---------------\r\n";

std::string block(std::string_view shown) { return "BLOCK '" + std::string(shown) + "':\r\n"; }
// A long, because the listing shows the 32-bit size as signed: 0x80000000 appears as -2147483648,
// and 0xFFFFFFFF as -1.
std::string size(long n) { return " SIZE: " + std::to_string(n) + "\r\n"; }
std::string header(std::string_view shown, long n) { return block(shown) + size(n); }

// Each byte takes two capital hex digits and a space, so a line ends in a space before CR LF, and
// an empty body gives just the label. The four characters of pair hold these three and the closing
// zero.
std::string dump(const Bytes& bytes) {
  std::string line = " DATA: ";
  char pair[4];
  for (const std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X ", b);
    line += pair;
  }
  return line + "\r\n";
}

// The position is passed as text in hex, as the listing shows it: capital digits without leading
// zeros, and a negative one as its 32-bit pattern.
std::string tail(std::string_view position) {
  return "Starting Position = " + std::string(position) +
         "\r\n------------------ ANALIZING DATA -----------------\r\n";
}

// The end of the walk over a file that is no RIFF/WAVE recording.
const std::string kNoWaveWarning =
    " Внимание: это не запись RIFF/WAVE: байты читаются как 8-битные моно-отсчеты\r\n"
    " Подготовьте запись для декодера: tapeprep ЗАПИСЬ ВЫХОД.wav\r\n";
std::string noWaveTail(std::string_view position) {
  return "Starting Position = " + std::string(position) + "\r\n" + kNoWaveWarning +
         "------------------ ANALIZING DATA -----------------\r\n";
}

// The walk of the usual 44-byte header up to the data chunk's header.
const std::string kUsualListing = kHead + header("RIFF", 1036) + block("WAVE") +
                                  header("fmt ", 16) + dump(kFormat16) + header("data", 1000);

// --- Fixture ----------------------------------------------------------------------------

class WaveHeaderTest : public ProgramTest {
 protected:
  // The walk alone over in.wav, from its start, as the run sequence calls it.
  void walk(std::int32_t off = 0) {
    settings.OFF = off;
    ASSERT_TRUE(sampleStream.open(path("in.wav")));
    readWaveHeader();
  }

  // The real program on the same file, without a terminal and without the closing melody:
  // it must end, and its console stream must begin with the listing. It runs before the
  // walk in this process, so that a walk that never ends fails here instead of hanging.
  void expectBatchListing(const std::string& listing, std::int32_t off) {
    const BatchResult result =
        runBatch({"IN=in.wav", "OUT=out.bin", "NOMUSIC", "OFF=" + std::to_string(off)}, dir,
                 std::chrono::seconds(10));
    ASSERT_FALSE(result.timedOut) << "the run did not end";
    EXPECT_EQ(result.status, 255);
    // Only the beginning is compared, since the run goes on to decode and may write more to the
    // same stream.
    EXPECT_EQ(result.err.substr(0, listing.size()), listing);
  }
};

// --- Files walked to their end, with and without a terminal ------------------------------

struct WalkCase {
  // Also becomes part of the test's name, so GoogleTest needs it made of letters and digits and
  // unique within its table.
  std::string name;
  Bytes file;
  std::int32_t off;
  std::string listing;
  // The value wanted in settings.BEG: the position where the walk stopped, plus off. It is not
  // limited to the file: the usual header with -100 gives -56, and an empty file with 7 gives 7.
  std::int32_t beg;
};

// Positions follow by adding up headers and bodies: 12 bytes of RIFF and WAVE, 24 of format chunk
// and 8 of data header make 44, or 2C. Where the file ends inside a header, the bytes that were
// there count, as the 38 in TruncatedInTheDataHeader. An id is shown up to its first zero byte and
// right-aligned in four places, so a, b, zero, d appears as two spaces and "ab".
std::vector<WalkCase> walkCases() {
  const Bytes usual = tapegen::waveFile(kSamples, 11025);
  const Bytes four = {0x80, 0x81, 0x82, 0x83};
  const Bytes list = cat({text("INFO"), chunk("ISFT", text("tape recorder"))});  // 26 bytes
  const Bytes big = pattern(65536);
  // A dump stops at 65535 bytes, so the last byte of a 65536-byte body is not shown. The walk
  // still passes the whole body: 12 + 24 + 8 + 65536 + 8 = 65588, or 10034.
  const Bytes bigShown(big.begin(), big.end() - 1);
  // Just as long as the longest dump. All of it is shown without running into the end of the file,
  // so one more header is tried; nothing is left to read, and the old LIST header is listed again.
  // In the case of size 2 to the 31st, the ten-byte body runs out during the dump and no header
  // follows.
  const Bytes lastBody = pattern(65535);
  // These 44 bytes are taken for headers all the same: "Hell" is an id, "o, t" read low byte first
  // is the size 1948265583, "ape " is the form, "worl" the next id and "d! T" its size 1411391844.
  // The dump then shows the rest, from byte 20 to the end.
  const Bytes notRiff = text("Hello, tape world! This is not a recording.\n");
  return {
      {"UsualHeader", usual, 0, kUsualListing + tail("2C"), 44},
      {"PositiveOffset", usual, 100, kUsualListing + tail("90"), 144},
      {"NegativeOffsetIntoTheHeader", usual, -20, kUsualListing + tail("18"), 24},
      {"NegativeOffsetBeforeTheFile", usual, -100, kUsualListing + tail("FFFFFFC8"), -56},
      {"OffsetWrapsAt32Bits", usual, 2147483647, kUsualListing + tail("8000002B"), -2147483605},
      {"EditorLayoutWithListAndFact",
       riff(cat({chunk("fmt ", kFormat18), chunk("LIST", list), chunk("fact", le32(1000)),
                 chunk("data", kSamples)})),
       0,
       kHead + header("RIFF", 1084) + block("WAVE") + header("fmt ", 18) + dump(kFormat18) +
           header("LIST", 26) + dump(list) + header("fact", 4) + dump(le32(1000)) +
           header("data", 1000) + tail("5C"),
       92},
      {"EditorLayoutWithFact",
       riff(cat({chunk("fmt ", kFormat18), chunk("fact", le32(1000)), chunk("data", kSamples)})), 0,
       kHead + header("RIFF", 1050) + block("WAVE") + header("fmt ", 18) + dump(kFormat18) +
           header("fact", 4) + dump(le32(1000)) + header("data", 1000) + tail("3A"),
       58},
      {"ZeroSizedChunk",
       riff(cat({chunk("fmt ", kFormat16), chunk("JUNK", {}), chunk("data", four)})), 0,
       kHead + header("RIFF", 48) + block("WAVE") + header("fmt ", 16) + dump(kFormat16) +
           header("JUNK", 0) + " DATA: \r\n" + header("data", 4) + tail("34"),
       52},
      {"OddChunkAndItsPadByte",
       riff(cat({chunk("fmt ", kFormat16), chunk("note", text("tape1")), chunk("data", four)})), 0,
       kHead + header("RIFF", 54) + block("WAVE") + header("fmt ", 16) + dump(kFormat16) +
           header("note", 5) + dump(text("tape1")) + header("data", 4) + tail("3A"),
       58},
      {"DataChunkFirst", riff(chunk("data", four)), 0,
       // Never taken for the data chunk: dumped, then the file ends at the next header.
       kHead + header("RIFF", 16) + block("WAVE") + header("data", 4) + dump(four) +
           header("data", 4) + tail("18"),
       24},
      {"ChunkOf64KiB",
       riff(cat({chunk("fmt ", kFormat16), chunk("LIST", big), chunk("data", four)})), 0,
       kHead + header("RIFF", 65584) + block("WAVE") + header("fmt ", 16) + dump(kFormat16) +
           header("LIST", 65536) + dump(bigShown) + header("data", 4) + tail("10034"),
       65588},
      {"SizeOf2To31RunsPastTheEnd",
       cat({riff(chunk("fmt ", kFormat16)), text("LIST"), le32(0x80000000u), pattern(10)}), 0,
       kHead + header("RIFF", 28) + block("WAVE") + header("fmt ", 16) + dump(kFormat16) +
           header("LIST", -2147483648L) + dump(pattern(10)) + tail("36"),
       54},
      {"LargestSizeWhoseDumpTakesTheLastByte",
       cat({riff(chunk("fmt ", kFormat16)), text("LIST"), le32(0xFFFFFFFFu), lastBody}), 0,
       kHead + header("RIFF", 28) + block("WAVE") + header("fmt ", 16) + dump(kFormat16) +
           header("LIST", -1) + dump(lastBody) + header("LIST", -1) + tail("1002B"),
       65579},
      {"FileEndsRightAfterABody", riff(chunk("fmt ", kFormat16)), 0,
       kHead + header("RIFF", 28) + block("WAVE") + header("fmt ", 16) + dump(kFormat16) +
           header("fmt ", 16) + tail("24"),
       36},
      {"IdWithAZeroByte",
       riff(cat({chunk("fmt ", kFormat16), chunk(std::string_view("ab\0d", 4), text("zz")),
                 chunk("data", four)})),
       0,
       kHead + header("RIFF", 50) + block("WAVE") + header("fmt ", 16) + dump(kFormat16) +
           header("  ab", 2) + dump(text("zz")) + header("data", 4) + tail("36"),
       54},
      {"IdWithAnEscapeSequence",
       riff(cat({chunk("fmt ", kFormat16), chunk("\x1b[2J", {}), chunk("data", four)})), 0,
       kHead + header("RIFF", 48) + block("WAVE") + header("fmt ", 16) + dump(kFormat16) +
           header("←[2J", 0) + " DATA: \r\n" + header("data", 4) + tail("34"),
       52},
      {"IdWithGlyphBytes",
       riff(cat({chunk("fmt ", kFormat16), chunk("\x01\x7f\xff\x80", {}), chunk("data", four)})), 0,
       kHead + header("RIFF", 48) + block("WAVE") + header("fmt ", 16) + dump(kFormat16) +
           header("☺⌂\u00a0А", 0) + " DATA: \r\n" + header("data", 4) + tail("34"),
       52},
      {"IdWithScreenControls",
       riff(cat({chunk("fmt ", kFormat16), chunk("\a\b\n\r", {}), chunk("data", four)})), 0,
       kHead + header("RIFF", 48) + block("WAVE") + header("fmt ", 16) + dump(kFormat16) +
           header("\a\b\n\r", 0) + " DATA: \r\n" + header("data", 4) + tail("34"),
       52},
      {"TruncatedInTheRiffSize", text("RIFF\x10"), 0, kHead + header("RIFF", 16) + noWaveTail("5"),
       5},
      // Bytes that the end cuts off keep what the last header held there.
      {"TruncatedInTheFormId", cat({text("RIFF"), le32(1036), text("WA")}), 0,
       kHead + header("RIFF", 1036) + block("WAFF") + noWaveTail("A"), 10},
      {"TruncatedInTheDataHeader", Bytes(usual.begin(), usual.begin() + 38), 0,
       kHead + header("RIFF", 1036) + block("WAVE") + header("fmt ", 16) + dump(kFormat16) +
           header("dat ", 16) + tail("26"),
       38},
      {"EmptyFile", {}, 0, kHead + header("    ", 0) + noWaveTail("0"), 0},
      {"EmptyFileWithOffset", {}, 7, kHead + header("    ", 0) + noWaveTail("7"), 7},
      {"NotRiffAtAll", notRiff, 0,
       kHead + header("Hell", 1948265583) + block("ape ") + header("worl", 1411391844) +
           dump(Bytes(notRiff.begin() + 20, notRiff.end())) + noWaveTail("2C"),
       44},
  };
}

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class WalkTable : public WaveHeaderTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WalkTable, ListsTheChunksAndSetsTheStart) {
  const WalkCase& c = GetParam();
  writeFile("in.wav", c.file);
  // An ASSERT in a called function leaves only that function, so this macro is needed to end the
  // test here. Without it the walk in this process would start even after the program had hung on
  // the same file.
  ASSERT_NO_FATAL_FAILURE(expectBatchListing(c.listing, c.off));
  walk(c.off);
  EXPECT_EQ(io->consoleStream, c.listing);
  EXPECT_EQ(settings.BEG, c.beg);
}

INSTANTIATE_TEST_SUITE_P(Files, WalkTable, ::testing::ValuesIn(walkCases()),
                         [](const auto& info) { return info.param.name; });

// --- Keys ------------------------------------------------------------------------------

struct KeyCase {
  std::string name;
  Bytes file;
  // How many queries for a key pass before the key is there. In the cases below the first dump
  // shows that many bytes, or one byte when the key is already waiting.
  long keyAfterQueries;
  std::string listing;
  std::int32_t beg;
  // 0 where the walk took the key as its reason to end, 1 where a data header ended it first and
  // left the key in the queue.
  std::size_t keysLeft;
};

// A cut dump leaves the walk inside the body, and the next eight bytes are read as a header. With
// the key waiting, the dump stops at 21; the id bytes 00 01 00 11 begin with a zero and show as
// four spaces, and 2B 00 00 11 is the size 285212715, which leaves the walk at 29, or 1D. With
// five bytes shown it goes on at 25, where the id shows as "+", and ends at 33, or 21.
std::vector<KeyCase> keyCases() {
  const Bytes usual = tapegen::waveFile(kSamples, 11025);
  const std::string start = kHead + header("RIFF", 1036) + block("WAVE") + header("fmt ", 16);
  // 16 bytes, as long as a real format body, so the RIFF size stays 1036. After the two bytes "xx"
  // the walk is at 22, right where "data" and the size 3 stand, and it ends at 30, or 1E.
  const Bytes hidden = cat({text("xx"), text("data"), le32(3), text("abcdef")});
  return {
      // The first dump stops after one byte; the next header comes from inside the body.
      {"WaitingAtTheStart", usual, 0, start + dump({0x01}) + header("    ", 285212715) + tail("1D"),
       29, 0},
      {"PressedDuringADump", usual, 5,
       start + dump({0x01, 0x00, 0x01, 0x00, 0x11}) + header("   +", 16777259) + tail("21"), 33, 0},
      // A header from inside the body that reads "data" ends the walk as usual; the key
      // stays for the run sequence to discard.
      {"DumpCutWhereDataHappensToFollow",
       riff(cat({chunk("fmt ", hidden), chunk("data", kSamples)})), 2,
       kHead + header("RIFF", 1036) + block("WAVE") + header("fmt ", 16) + dump(text("xx")) +
           header("data", 3) + tail("1E"),
       30, 1},
      // A key that comes with the last byte of a dump has cut nothing: the walk moves past
      // the pad byte, shows the next header and then takes the key.
      {"PressedWithTheLastByteOfAnOddDump",
       riff(cat({chunk("fmt ", text("abc")), chunk("LIST", text("zz")), chunk("data", kSamples)})),
       3,
       kHead + header("RIFF", 1034) + block("WAVE") + header("fmt ", 3) + dump(text("abc")) +
           header("LIST", 2) + tail("20"),
       32, 0},
  };
}

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyTable : public WaveHeaderTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTable, EndsTheWalk) {
  const KeyCase& c = GetParam();
  writeFile("in.wav", c.file);
  io->pressKey('x', 0, c.keyAfterQueries);
  walk();
  EXPECT_EQ(io->consoleStream, c.listing);
  EXPECT_EQ(settings.BEG, c.beg);
  EXPECT_EQ(io->keysLeft(), c.keysLeft);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::ValuesIn(keyCases()),
                         [](const auto& info) { return info.param.name; });

// --- A recording stored otherwise than as 8-bit mono ------------------------------------

// A format body with the given code, channels and bits per sample, at 44.1 kHz.
Bytes format(std::uint16_t code, std::uint16_t channels, std::uint16_t bits) {
  const auto le16 = [](std::uint16_t v) {
    return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  };
  // Bytes for one sample of all channels: 2 channels of 16 bits give 4, and so 176400 bytes per
  // second.
  const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
  return cat(
      {le16(code), le16(channels), le32(44100), le32(44100u * align), le16(align), le16(bits)});
}

std::string formatWarning(unsigned code, unsigned channels, unsigned bits) {
  return " Внимание: формат " + std::to_string(code) + ", каналов " + std::to_string(channels) +
         ", бит " + std::to_string(bits) +
         ": байты читаются как 8-битные моно-отсчеты\r\n"
         " Подготовьте запись для декодера: tapeprep ЗАПИСЬ ВЫХОД.wav\r\n";
}

struct FormatCase {
  std::string name;
  Bytes file;
  std::string warning;  // the two lines after the start position, or nothing
};

// The last "fmt " chunk before the data decides, whatever an earlier one said. A complete one
// calls for a warning unless it gives code 1, one channel and 8 bits.
std::vector<FormatCase> formatCases() {
  const Bytes four = {0x80, 0x81, 0x82, 0x83};
  const Bytes extensible = cat({format(0xFFFE, 2, 24), {22, 0}, Bytes(22, 0)});
  const Bytes stereo = format(1, 2, 16);
  // Lacks the last byte of the bits per sample, so no warning is expected although code and
  // channels are there. The odd length also makes chunk() add a pad byte.
  const Bytes cutShort(stereo.begin(), stereo.begin() + 15);
  return {
      {"EightBitMono", riff(cat({chunk("fmt ", format(1, 1, 8)), chunk("data", four)})), ""},
      {"SixteenBitMono", riff(cat({chunk("fmt ", format(1, 1, 16)), chunk("data", four)})),
       formatWarning(1, 1, 16)},
      {"EightBitStereo", riff(cat({chunk("fmt ", format(1, 2, 8)), chunk("data", four)})),
       formatWarning(1, 2, 8)},
      {"Float", riff(cat({chunk("fmt ", format(3, 1, 32)), chunk("data", four)})),
       formatWarning(3, 1, 32)},
      {"Extensible", riff(cat({chunk("fmt ", extensible), chunk("data", four)})),
       formatWarning(65534, 2, 24)},
      // Fewer than 16 bytes of the body say nothing about the bits.
      {"ShortFormatBody", riff(cat({chunk("fmt ", cutShort), chunk("data", four)})), ""},
      {"LastFormatChunkCountsEightBitMono",
       riff(cat(
           {chunk("fmt ", format(1, 2, 16)), chunk("fmt ", format(1, 1, 8)), chunk("data", four)})),
       ""},
      {"LastFormatChunkCountsStereo",
       riff(cat(
           {chunk("fmt ", format(1, 1, 8)), chunk("fmt ", format(1, 2, 16)), chunk("data", four)})),
       formatWarning(1, 2, 16)},
      // Only a chunk whose id is "fmt " tells the format.
      {"OtherChunkLikeAFormat",
       riff(cat(
           {chunk("fmt ", format(1, 1, 8)), chunk("fmtx", format(1, 2, 16)), chunk("data", four)})),
       ""},
  };
}

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatTable : public WaveHeaderTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTable, NamesARecordingThatIsNotEightBitMono) {
  const FormatCase& c = GetParam();
  writeFile("in.wav", c.file);
  walk();
  const std::string& shown = io->consoleStream;
  const std::size_t start = shown.find("Starting Position = ");
  ASSERT_NE(start, std::string::npos);
  const std::size_t lineEnd = shown.find("\r\n", start) + 2;
  // Compares everything up to the end of the stream, so a warning too many fails as well as a
  // missing one.
  EXPECT_EQ(shown.substr(lineEnd),
            c.warning + "------------------ ANALIZING DATA -----------------\r\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTable, ::testing::ValuesIn(formatCases()),
                         [](const auto& info) { return info.param.name; });

// --- A file that is no RIFF/WAVE recording ---------------------------------------------

std::vector<FormatCase> noWaveCases() {
  const Bytes four = {0x80, 0x81, 0x82, 0x83};
  // Cut to 12 bytes this still counts as RIFF/WAVE, the form id being complete; cut to 11 it does
  // not.
  const Bytes wave = riff(cat({chunk("fmt ", format(1, 1, 8)), chunk("data", four)}));
  // Takes the bytes by value, so wave and stereo stay as they are. Position 0 holds the RIFF id
  // and 8 the form id; sizes and chunks are left alone.
  const auto with = [](Bytes bytes, std::size_t at, std::string_view id) {
    std::copy(id.begin(), id.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
  };
  // Used twice: under the id RIFX it gets just the warning for files that are no RIFF/WAVE
  // recording, and unchanged it gets the one for its format. The two warnings do not appear
  // together.
  const Bytes stereo = riff(cat({chunk("fmt ", format(1, 2, 16)), chunk("data", four)}));
  return {
      {"Flac", cat({text("fLaC"), {0x00, 0x00, 0x00, 0x22}, pattern(60)}), kNoWaveWarning},
      {"Ogg", cat({text("OggS"), {0x00, 0x02}, pattern(60)}), kNoWaveWarning},
      {"Mp3WithTag", cat({text("ID3"), {0x04, 0x00, 0x00}, pattern(60)}), kNoWaveWarning},
      {"Mp3Frames", cat({{0xFF, 0xFB, 0x90, 0x64}, pattern(60)}), kNoWaveWarning},
      {"Text", text("10 PRINT \"HELLO\"\n20 GOTO 10\n"), kNoWaveWarning},
      // The same chunks in big-endian order; their format does not count.
      {"Rifx", with(stereo, 0, "RIFX"), kNoWaveWarning},
      {"RiffOfAnotherForm", with(wave, 8, "AVI "), kNoWaveWarning},
      {"LowerCaseIds", with(with(wave, 0, "riff"), 8, "wave"), kNoWaveWarning},
      {"EndsInsideRiff", text("RIF"), kNoWaveWarning},
      {"EndsInsideTheForm", Bytes(wave.begin(), wave.begin() + 11), kNoWaveWarning},
      {"Empty", {}, kNoWaveWarning},
      {"JustRiffAndWave", Bytes(wave.begin(), wave.begin() + 12), ""},
      {"SixteenBitStereoStaysNamedSo", stereo, formatWarning(1, 2, 16)},
  };
}

class NoWaveTable : public WaveHeaderTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(NoWaveTable, NamesAFileThatIsNoRiffWaveRecording) {
  const FormatCase& c = GetParam();
  writeFile("in.wav", c.file);
  walk();
  const std::string& shown = io->consoleStream;
  const std::size_t start = shown.find("Starting Position = ");
  ASSERT_NE(start, std::string::npos) << shown;
  const std::size_t lineEnd = shown.find("\r\n", start) + 2;
  EXPECT_EQ(shown.substr(lineEnd),
            c.warning + "------------------ ANALIZING DATA -----------------\r\n");
}

INSTANTIATE_TEST_SUITE_P(Files, NoWaveTable, ::testing::ValuesIn(noWaveCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(WaveHeaderTest, BatchRunNamesAFlacFile) {
  const Bytes bytes = cat({text("fLaC"), pattern(4000)});
  writeFile("in.wav", bytes);
  const BatchResult result = runBatch({"IN=in.wav", "OUT=out.bin", "NOMUSIC", "NOSOUND"}, dir);
  EXPECT_EQ(result.status, 255);
  const std::size_t start = result.err.find("Starting Position = ");
  ASSERT_NE(start, std::string::npos) << result.err;
  const std::size_t lineEnd = result.err.find("\r\n", start) + 2;
  // Eight dashes, the start of the next line, show that the warning ends there. The decoder's own
  // output may follow, so no more is compared.
  EXPECT_EQ(result.err.substr(lineEnd, kNoWaveWarning.size() + 8), kNoWaveWarning + "--------");
}

TEST_F(WaveHeaderTest, BatchRunNamesASixteenBitStereoRecordingAndDecodesAsBefore) {
  const Bytes samples = pattern(4000);
  writeFile("in.wav", riff(cat({chunk("fmt ", format(1, 2, 16)), chunk("data", samples)})));
  const BatchResult result = runBatch({"IN=in.wav", "OUT=out.bin", "NOMUSIC", "NOSOUND"}, dir);
  EXPECT_EQ(result.status, 255);
  EXPECT_NE(result.err.find("Starting Position = 2C\r\n" + formatWarning(1, 2, 16) +
                            "------------------ ANALIZING DATA -----------------\r\n"),
            std::string::npos)
      << result.err;
  // The same bytes as an 8-bit mono recording decode to the same summary.
  writeFile("mono.wav", riff(cat({chunk("fmt ", format(1, 1, 8)), chunk("data", samples)})));
  // Both files have a 44-byte header and the same sample bytes, so they differ in the format
  // fields alone; equal summaries and equal output files show that the warning does not change the
  // decoding.
  const BatchResult mono = runBatch({"IN=mono.wav", "OUT=mono.bin", "NOMUSIC", "NOSOUND"}, dir);
  EXPECT_EQ(result.out.substr(result.out.find("ЗАПИСЬ")), mono.out.substr(mono.out.find("ЗАПИСЬ")));
  EXPECT_EQ(readFile("out.bin"), readFile("mono.bin"));
}

// --- In the run sequence -----------------------------------------------------------------

TEST_F(WaveHeaderTest, UsualHeaderFillsElevenRowsOfTheConsoleWindow) {
  writeFile("in.wav", tapegen::waveFile(kSamples, 11025));
  EXPECT_EQ(run({"IN=" + path("in.wav"), "OUT=" + path("out.bin")}), 255);
  // Twelve rows for eleven lines: the empty one at the end shows that the listing goes no further.
  EXPECT_EQ(rows(11, 22), (std::vector<std::string>{
                              "---------------- DECODE WAVE-FORMAT ---------------",
                              "BLOCK 'RIFF':",
                              " SIZE: 1036",
                              "BLOCK 'WAVE':",
                              "BLOCK 'fmt ':",
                              " SIZE: 16",
                              " DATA: 01 00 01 00 11 2B 00 00 11 2B 00 00 01 00 08 00",
                              "BLOCK 'data':",
                              " SIZE: 1000",
                              "Starting Position = 2C",
                              "------------------ ANALIZING DATA -----------------",
                              "",
                          }));
  EXPECT_EQ(settings.BEG, 44);
}

TEST_F(WaveHeaderTest, ZeroStartPositionStillWalks) {
  writeFile("in.wav", tapegen::waveFile(kSamples, 11025));
  // BEG=0 counts as no start given, so the walk runs and replaces it: 44 + 3 = 47, or 2F.
  EXPECT_EQ(run({"IN=" + path("in.wav"), "OUT=" + path("out.bin"), "BEG=0", "OFF=3"}), 255);
  EXPECT_EQ(io->consoleStream, kUsualListing + tail("2F"));
  EXPECT_EQ(settings.BEG, 47);
}

TEST_F(WaveHeaderTest, PositiveStartPositionSkipsTheWalk) {
  writeFile("in.wav", tapegen::waveFile(kSamples, 11025));
  // With a positive start given, no chunk is listed and OFF is not added: BEG stays 5 rather than
  // becoming 8.
  EXPECT_EQ(run({"IN=" + path("in.wav"), "OUT=" + path("out.bin"), "BEG=5", "OFF=3"}), 255);
  EXPECT_EQ(io->consoleStream, "");
  EXPECT_EQ(settings.BEG, 5);

  const BatchResult batch = runBatch({"IN=in.wav", "OUT=out.bin", "NOMUSIC", "BEG=5"}, dir);
  EXPECT_EQ(batch.status, 255);
  EXPECT_EQ(batch.err, "");
}

}  // namespace
