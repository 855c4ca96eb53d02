/*
 * Tests how the words of a command line become settings and what is printed about words that do
 * not fit. The fixture resets the global settings, parses the words and applies the default of
 * SKIP; the tests then compare the settings and the text caught in io->stdoutText. Tables hold one
 * list of words per row. The help words have a fixture of their own, since as the first word they
 * end the run.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "support/program_test.h"

namespace {

class SettingsTest : public ProgramTest {
 protected:
  void parse(const std::vector<std::string>& words) {
    resetSettings();
    parseCommandLine(words);
    // This must come last: the default of SKIP depends on BINARY, which may stand behind it on the
    // command line.
    applySkipDefault();
  }
};

TEST_F(SettingsTest, DefaultsWithoutWords) {
  parse({});
  EXPECT_EQ(settings.IN, "");
  EXPECT_EQ(settings.OUT, "");
  EXPECT_EQ(settings.DEBUG, 0);
  EXPECT_EQ(settings.PRINT, 1);
  EXPECT_EQ(settings.SYNC, 0);
  EXPECT_EQ(settings.SYNXRO, 230);
  EXPECT_EQ(settings.SKIP, 5);
  EXPECT_EQ(settings.BINARY, 0);
  EXPECT_EQ(settings.N, 17);
  EXPECT_EQ(settings.MIN, 6);
  EXPECT_EQ(settings.GL, 5);
  EXPECT_EQ(settings.GLOBAL, 2);
  EXPECT_EQ(settings.NOMUSIC, 0);
  EXPECT_EQ(settings.NOSOUND, 0);
  EXPECT_EQ(settings.BEG, -1);
  EXPECT_EQ(settings.OFF, 0);
  EXPECT_EQ(io->stdoutText, "");
}

// The reset leaves these two as they are, so a test that needs their defaults relies on fresh
// program state, not on parse().
TEST_F(SettingsTest, ResetKeepsTheLoadTimeSyncByteAndMode) {
  settings.SYNXRO = 7;
  settings.BINARY = 1;
  settings.N = 99;
  resetSettings();
  EXPECT_EQ(settings.SYNXRO, 7);
  EXPECT_EQ(settings.BINARY, 1);
  EXPECT_EQ(settings.N, 17);
}

// The member pointer is to a 16-bit field, so BEG, OFF and the text settings cannot stand in this
// table and have tests of their own.
struct WordCase {
  std::vector<std::string> words;
  std::int16_t Settings::*field;
  int expected;
  const char* warning = "";
};

class WordTable : public SettingsTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordTable, SetsTheField) {
  parse(GetParam().words);
  EXPECT_EQ(settings.*GetParam().field, GetParam().expected);
  EXPECT_EQ(io->stdoutText, GetParam().warning);
}

// Numbers wrap to 16 bits: 65536 becomes 0, 32768 becomes -32768, and 4294967297, which is 2^32 +
// 1, becomes 1. SKIP=65535 is therefore -1 and asks for the default as SKIP=-1 does, 5 in text
// mode and 4 with BINARY. A bare name gives 1 for the flags here but 0 for SKIP and N, and the
// last of two values for one name counts.
INSTANTIATE_TEST_SUITE_P(
    Words, WordTable,
    ::testing::Values(
        WordCase{{"debug"}, &Settings::DEBUG, 1}, WordCase{{"Debug"}, &Settings::DEBUG, 1},
        WordCase{{"DEBUG"}, &Settings::DEBUG, 1}, WordCase{{"DEBUG=0"}, &Settings::DEBUG, 0},
        WordCase{{"DEBUG=5"}, &Settings::DEBUG, 5}, WordCase{{"BINARY=2"}, &Settings::BINARY, 2},
        WordCase{{"SKIP"}, &Settings::SKIP, 0}, WordCase{{"SKIP=-1"}, &Settings::SKIP, 5},
        WordCase{{"SKIP=65535"}, &Settings::SKIP, 5},
        WordCase{{"SKIP=-1", "BINARY"}, &Settings::SKIP, 4},
        WordCase{{"BINARY", "SKIP=3"}, &Settings::SKIP, 3},
        WordCase{{"SYNXRO=230"}, &Settings::SYNXRO, 230}, WordCase{{"N= \t+20"}, &Settings::N, 20},
        WordCase{{"N=-3"}, &Settings::N, -3}, WordCase{{"N=65536"}, &Settings::N, 0},
        WordCase{{"N=32768"}, &Settings::N, -32768}, WordCase{{"GL=4294967297"}, &Settings::GL, 1},
        WordCase{{"N"}, &Settings::N, 0}, WordCase{{"NOSOUND"}, &Settings::NOSOUND, 1},
        WordCase{{"nomusic=1"}, &Settings::NOMUSIC, 1},
        WordCase{{"GLOBAL=3", "global=4"}, &Settings::GLOBAL, 4}));

// The digits before the first character that does not belong are still used, and no digits mean 0.
// The warning shows the value after wrapping: 65533.5 is cut to 65533, which is -3 in 16 bits. In
// the last row the escape character is shown as an arrow and the invalid UTF-8 byte as U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    NoWholeNumbers, WordTable,
    ::testing::Values(
        WordCase{{"DEBUG="}, &Settings::DEBUG, 0, "Incorrect value: 'DEBUG=', taken as 0\n"},
        WordCase{{"print=yes"}, &Settings::PRINT, 0, "Incorrect value: 'print=yes', taken as 0\n"},
        WordCase{
            {"SYNXRO=0xE6"}, &Settings::SYNXRO, 0, "Incorrect value: 'SYNXRO=0xE6', taken as 0\n"},
        WordCase{{"N=12ab"}, &Settings::N, 12, "Incorrect value: 'N=12ab', taken as 12\n"},
        WordCase{{"N=12 "}, &Settings::N, 12, "Incorrect value: 'N=12 ', taken as 12\n"},
        WordCase{{"N= -"}, &Settings::N, 0, "Incorrect value: 'N= -', taken as 0\n"},
        WordCase{{"N=65533.5"}, &Settings::N, -3, "Incorrect value: 'N=65533.5', taken as -3\n"},
        WordCase{{"N=1\x1b\xff"}, &Settings::N, 1, "Incorrect value: 'N=1←\uFFFD', taken as 1\n"}));

// These two hold 32 bits: 4294967396 is 2^32 + 100 and becomes 100, and 4294867296 is 2^32 -
// 100000.
TEST_F(SettingsTest, LongValuesWrapModulo32Bits) {
  parse({"BEG=4294967295", "OFF=4294967396"});
  EXPECT_EQ(settings.BEG, -1);
  EXPECT_EQ(settings.OFF, 100);
  parse({"BEG", "OFF=-7"});
  EXPECT_EQ(settings.BEG, 0);
  EXPECT_EQ(settings.OFF, -7);
  parse({"OFF=4294867296k"});
  EXPECT_EQ(io->stdoutText, "Incorrect value: 'OFF=4294867296k', taken as -100000\n");
}

// Only the first = splits a word, so A=B is a value. A bare IN takes a default name, while IN=
// clears the one given before.
TEST_F(SettingsTest, TextValues) {
  parse({"IN"});
  EXPECT_EQ(settings.IN, "NONAME.XAM");
  parse({"IN=A=B", "out=x y"});
  EXPECT_EQ(settings.IN, "A=B");
  EXPECT_EQ(settings.OUT, "x y");
  parse({"IN=first", "IN="});
  EXPECT_EQ(settings.IN, "");
  const std::string longName(300, 'n');
  parse({"IN=" + longName});
  EXPECT_EQ(settings.IN, longName) << "a long name is kept whole, to be refused at the open";
  EXPECT_EQ(io->stdoutText, "") << "a text is never an incorrect value";
}

TEST_F(SettingsTest, UnknownNamesAreReportedAndSkipped) {
  // NN begins like N but is no match, and the words behind a refused one still count.
  parse({"FOO=1", "=5", "DEBUG", "?", "NN=3", "N=3"});
  EXPECT_EQ(io->stdoutText,
            "Incorrect parameter: 'FOO', ignoring\n"
            "Incorrect parameter: '', ignoring\n"
            "Incorrect parameter: '?', ignoring\n"
            "Incorrect parameter: 'NN', ignoring\n");
  EXPECT_EQ(settings.DEBUG, 1);
  EXPECT_EQ(settings.N, 3);
}

TEST_F(SettingsTest, CaseFoldingCoversAsciiLettersOnly) {
  EXPECT_EQ(findParameter("synxro"), &ParameterTable[5]);
  EXPECT_EQ(findParameter("SyNxRo"), &ParameterTable[5]);
  EXPECT_EQ(findParameter("SYNXRO "), nullptr);
  EXPECT_EQ(findParameter("\xC9N"), nullptr);
  EXPECT_EQ(findParameter(""), nullptr);
}

// The tests compare this whole, so the program's help must match it in spelling and spacing.
const char* const kHelpScreen =
    "Kelvox v1.0 - recovers KARMINE (R) files from sound recordings of their tapes\n"
    "Using: tarn name1=value1 name2=value2 ...\n"
    "       where\n"
    "            name  - name of parameter\n"
    "            value - value of parameter\n"
    "Avilable parameters:\n"
    "  IN       - input file name\n"
    "  OUT      - output file name\n"
    "  DEBUG    - debug flag\n"
    "  PRINT    - print flag\n"
    "  SYNC     - sync flag: 1 - search SYNXRO-byte\n"
    "  SYNXRO   - SYNXRO-byte value (default = 0xE6)\n"
    "  SKIP     - bytes skipped after SYNXRO-byte\n"
    "  BINARY   - 0 - text mode, 1 - binary mode\n"
    "  N        - length of BIT in wave file\n"
    "  MIN      - minimal step in file\n"
    "  GL       - count of bytes test for extremum\n"
    "  GLOBAL   - value for found global extremum\n"
    "  NOMUSIC  - no play music at end of file\n"
    "  NOSOUND  - no sounds when works\n"
    "  BEG      - starting position in file\n"
    "  OFF      - offset in data block for decoding\n"
    "Names are matched without regard to case; numbers are decimal.\n";

class HelpWord : public SettingsTest, public ::testing::WithParamInterface<const char*> {};

// The words behind the help word show that parsing stops there: FOO brings no warning and DEBUG
// stays 0.
TEST_P(HelpWord, FirstShowsHelpAndNothingElse) {
  resetSettings();
  const int status = untilExit([] { parseCommandLine({GetParam(), "FOO", "DEBUG"}); });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(io->stdoutText, kHelpScreen);
  EXPECT_EQ(settings.DEBUG, 0);
}

TEST_P(HelpWord, ElsewhereIsAWordLikeAnyOther) {
  parse({"DEBUG", GetParam()});
  EXPECT_EQ(io->stdoutText, std::string("Incorrect parameter: '") + GetParam() + "', ignoring\n");
  EXPECT_EQ(settings.DEBUG, 1);
}

INSTANTIATE_TEST_SUITE_P(Words, HelpWord, ::testing::Values("?", "-h", "--help", "-?"));

TEST_F(SettingsTest, HelpEndsTheWholeRunBeforeAnyFile) {
  EXPECT_EQ(run({"?", "IN=x.wav"}), 255);
  EXPECT_EQ(io->stdoutText, kHelpScreen);
  // This is the default output name, so its absence shows that the run ended before the output was
  // created.
  EXPECT_FALSE(exists("decodinc.txt"));
}

// These words match exactly, with case, unlike the names of parameters. -h=1 is reported as -h
// because the name ends at the =. In the expected text the backslash keeps the two question marks
// and the quote from forming a trigraph.
TEST_F(SettingsTest, OnlyTheHelpWordsThemselvesAreHelp) {
  parse({"?\?", "-H", "-help", "--HELP", "-h=1"});
  EXPECT_EQ(io->stdoutText,
            "Incorrect parameter: '?\?', ignoring\n"
            "Incorrect parameter: '-H', ignoring\n"
            "Incorrect parameter: '-help', ignoring\n"
            "Incorrect parameter: '--HELP', ignoring\n"
            "Incorrect parameter: '-h', ignoring\n");
}

}  // namespace
