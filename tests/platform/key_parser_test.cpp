/*
 * Feeds a KeyParser the bytes a terminal sends and compares the queued keys with PC key codes,
 * which carry the scan code in the high byte and the character in the low one. Some bytes, such as
 * a lone ESC, are ambiguous until more arrive or the keyboard stays silent for long enough, so the
 * parser has to be told of silence as well as of bytes. The tables run a whole input through
 * keysOf; the single tests at the end call feed, silence and takeKey themselves to control timing
 * and order.
 */
#include "platform/key_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::KeyParser;

// Asks hasKey before each take, since takeKey on an empty queue returns 0 and not an error.
std::vector<std::uint16_t> takeAll(KeyParser& parser) {
  std::vector<std::uint16_t> keys;
  while (parser.hasKey()) keys.push_back(parser.takeKey());
  return keys;
}

void feed(KeyParser& parser, const std::string& bytes) {
  // Where char is signed, bytes from 0x80 up are negative; the cast restores 0xD0 and its like.
  for (const char c : bytes) parser.feed(static_cast<std::uint8_t>(c));
}

// The bytes as one read from the terminal, followed by the silence of an idle keyboard.
std::vector<std::uint16_t> keysOf(const std::string& bytes) {
  KeyParser parser;
  feed(parser, bytes);
  // Settles whatever is still open, such as a lone ESC or a sequence cut short. Without it those
  // cases would leave the parser incomplete and their keys missing.
  parser.silence(KeyParser::kEscapeDelayMs);
  EXPECT_FALSE(parser.incomplete());
  return takeAll(parser);
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::uint16_t> keys;
};

// GoogleTest finds this by the argument's type and prints the name, not raw bytes with escape
// sequences in them.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KeySequences : public ::testing::TestWithParam<Case> {};

TEST_P(KeySequences, BecomePcKeyCodes) {
  EXPECT_EQ(keysOf(GetParam().bytes), GetParam().keys) << GetParam().name;
}

// Names the generated tests, so names must be unique within a suite and made of letters and
// digits.
std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// 'g' is 0x2267: scan code 0x22, character 0x67. Capital G and Ctrl+G keep the scan code and
// change only the low byte. Where a control byte belongs to two keys, the dedicated key wins: 0x08
// is Backspace, not Ctrl+H, and 0x09 is Tab.
INSTANTIATE_TEST_SUITE_P(
    TypedCharacters, KeySequences,
    ::testing::Values(
        Case{"LowerG", "g", {0x2267}}, Case{"UpperG", "G", {0x2247}}, Case{"P", "p", {0x1970}},
        Case{"S", "s", {0x1F73}}, Case{"Digit", "1", {0x0231}}, Case{"Zero", "0", {0x0B30}},
        Case{"Bang", "!", {0x0221}}, Case{"Slash", "/", {0x352F}},
        Case{"Backslash", "\\", {0x2B5C}}, Case{"Quote", "\"", {0x2822}},
        Case{"Backquote", "`", {0x2960}}, Case{"Space", " ", {0x3920}},
        Case{"Enter", "\r", {0x1C0D}}, Case{"BackspaceAsDel", "\x7f", {0x0E08}},
        Case{"BackspaceAsCtrlH", "\b", {0x0E08}}, Case{"Tab", "\t", {0x0F09}},
        Case{"CtrlA", "\x01", {0x1E01}}, Case{"CtrlG", "\x07", {0x2207}},
        Case{"CtrlJ", "\n", {0x240A}}, Case{"CtrlS", "\x13", {0x1F13}},
        Case{"CtrlZ", "\x1a", {0x2C1A}}, Case{"CtrlAt", std::string(1, '\0'), {0x0300}},
        Case{"CtrlBackslash", "\x1c", {0x2B1C}}, Case{"CtrlUnderscore", "\x1f", {0x0C1F}},
        Case{"SeveralInOneRead", "ab\x1b[Ac", {0x1E61, 0x3062, 0x48E0, 0x2E63}}),
    caseName);

// ESC followed at once by an ASCII key means Alt, coded with a zero low byte and the same for x
// and X. Before another ESC or a Cyrillic letter it stays a key of its own. ESC with only a
// bracket or an O could begin a sequence, and counts as Alt with that character once silence
// follows.
INSTANTIATE_TEST_SUITE_P(
    Escape, KeySequences,
    ::testing::Values(Case{"Alone", "\x1b", {0x011B}}, Case{"Twice", "\x1b\x1b", {0x011B, 0x011B}},
                      Case{"BeforeASequence", "\x1b\x1b[B", {0x011B, 0x50E0}},
                      Case{"AltLetter", "\x1bx", {0x2D00}}, Case{"AltCapital", "\x1bX", {0x2D00}},
                      Case{"AltDigit",
                           "\x1b"
                           "1",
                           {0x7800}},
                      Case{"AltZero",
                           "\x1b"
                           "0",
                           {0x8100}},
                      Case{"AltBackspace", "\x1b\x7f", {0x0E00}},
                      Case{"AltEnter", "\x1b\r", {0x1C00}},
                      Case{"AltBracketCutShort", "\x1b[", {0x1A00}},
                      Case{"AltOCutShort", "\x1bO", {0x1800}},
                      Case{"BeforeCyrillic", "\x1b\xd0\x96", {0x011B, 0x2786}}),
    caseName);

// Terminals spell the same key differently, so Home has several sequences but one code. In the
// parameter after the semicolon 2 is Shift, 3 Alt and 5 Ctrl. Ctrl keeps the low byte 0xE0 with
// another scan code, Alt sets the low byte to zero, and Shift+Right equals plain Right.
INSTANTIATE_TEST_SUITE_P(
    CursorKeys, KeySequences,
    ::testing::Values(
        Case{"Up", "\x1b[A", {0x48E0}}, Case{"Down", "\x1b[B", {0x50E0}},
        Case{"Right", "\x1b[C", {0x4DE0}}, Case{"Left", "\x1b[D", {0x4BE0}},
        Case{"UpApplicationMode", "\x1bOA", {0x48E0}},
        Case{"LeftApplicationMode", "\x1bOD", {0x4BE0}}, Case{"Home", "\x1b[H", {0x47E0}},
        Case{"HomeApplicationMode", "\x1bOH", {0x47E0}}, Case{"HomeVt", "\x1b[1~", {0x47E0}},
        Case{"HomeRxvt", "\x1b[7~", {0x47E0}}, Case{"End", "\x1b[F", {0x4FE0}},
        Case{"EndVt", "\x1b[4~", {0x4FE0}}, Case{"EndRxvt", "\x1b[8~", {0x4FE0}},
        Case{"Insert", "\x1b[2~", {0x52E0}}, Case{"Delete", "\x1b[3~", {0x53E0}},
        Case{"PageUp", "\x1b[5~", {0x49E0}}, Case{"PageDown", "\x1b[6~", {0x51E0}},
        Case{"ShiftTab", "\x1b[Z", {0x0F00}}, Case{"CtrlUp", "\x1b[1;5A", {0x8DE0}},
        Case{"CtrlRight", "\x1b[1;5C", {0x74E0}}, Case{"AltLeft", "\x1b[1;3D", {0x9B00}},
        Case{"ShiftRight", "\x1b[1;2C", {0x4DE0}}, Case{"CtrlDelete", "\x1b[3;5~", {0x93E0}},
        Case{"AltPageDown", "\x1b[6;3~", {0xA100}}, Case{"CtrlInsertRxvt", "\x1b[2^", {0x92E0}},
        Case{"CtrlUpRxvt", "\x1bOa", {0x8DE0}}, Case{"KeypadEnter", "\x1bOM", {0x1C0D}},
        Case{"KeypadDigit", "\x1bOq", {0x0231}}),
    caseName);

// The numbers in the sequences have gaps: 15 is F5 but 17 is F6. The codes run on from 0x3B00 for
// F1 to 0x4400 for F10, then jump to 0x8500 for F11. Shift starts its own run at 0x5400, which
// puts Shift+F3 at 0x5600.
INSTANTIATE_TEST_SUITE_P(
    FunctionKeys, KeySequences,
    ::testing::Values(
        Case{"F1", "\x1bOP", {0x3B00}}, Case{"F2", "\x1bOQ", {0x3C00}},
        Case{"F3", "\x1bOR", {0x3D00}}, Case{"F4", "\x1bOS", {0x3E00}},
        Case{"F1Vt", "\x1b[11~", {0x3B00}}, Case{"F4Vt", "\x1b[14~", {0x3E00}},
        Case{"F5", "\x1b[15~", {0x3F00}}, Case{"F6", "\x1b[17~", {0x4000}},
        Case{"F10", "\x1b[21~", {0x4400}}, Case{"F11", "\x1b[23~", {0x8500}},
        Case{"F12", "\x1b[24~", {0x8600}}, Case{"F1LinuxConsole", "\x1b[[A", {0x3B00}},
        Case{"F5LinuxConsole", "\x1b[[E", {0x3F00}}, Case{"ShiftF1", "\x1b[1;2P", {0x5400}},
        Case{"CtrlF5", "\x1b[15;5~", {0x6200}}, Case{"AltF12", "\x1b[24;3~", {0x8C00}},
        Case{"ShiftF12", "\x1b[24;2~", {0x8800}},
        Case{"ShiftF3ModifierFirst", "\x1bO2R", {0x5600}}),
    caseName);

// An unknown sequence is swallowed whole; otherwise its digits and letters would show up as typed
// keys. A control byte inside a sequence abandons it and still counts itself: the carriage return
// gives Enter, and ESC begins a new sequence. Even an overlong sequence is followed to its final
// '~', so only the 'a' after it is a key.
INSTANTIATE_TEST_SUITE_P(
    NoKey, KeySequences,
    ::testing::Values(Case{"UnknownNumber", "\x1b[99~", {}}, Case{"UnknownFinal", "\x1b[1;5X", {}},
                      Case{"FocusReport", "\x1b[I", {}}, Case{"MouseReport", "\x1b[<0;10;5M", {}},
                      Case{"CutShortWithNumber", "\x1b[1;", {}},
                      Case{"BrokenByControl", "\x1b[1\r", {0x1C0D}},
                      Case{"BrokenByEscape", "\x1b[1\x1b[A", {0x48E0}},
                      Case{"Overlong", "\x1b[" + std::string(40, '1') + "~a", {0x1E61}},
                      Case{"OverlongWithoutFinal", "\x1b[" + std::string(40, '1'), {}}),
    caseName);

// The operator's terminal sends UTF-8; a letter becomes its code of the tape's page, with
// the scan code of the key it lies on in the Russian layout.
INSTANTIATE_TEST_SUITE_P(
    Utf8, KeySequences,
    ::testing::Values(
        Case{"CapitalZhe", "\xd0\x96", {0x2786}}, Case{"SmallYa", "\xd1\x8f", {0x2CEF}},
        Case{"SmallShortI", "\xd0\xb9", {0x10A9}}, Case{"SmallA", "\xd0\xb0", {0x21A0}},
        Case{"SmallEr", "\xd1\x80", {0x23E0}}, Case{"CapitalYo", "\xd0\x81", {0x29F0}},
        Case{"SmallYo", "\xd1\x91", {0x29F1}}, Case{"Degree", "\xc2\xb0", {0x00F8}},
        Case{"Numero", "\xe2\x84\x96", {0x00FC}}, Case{"LightShade", "\xe2\x96\x91", {0x00B0}},
        Case{"NotInThePage", "\xe2\x82\xac", {}}, Case{"Emoji", "\xf0\x9f\x98\x80", {}},
        Case{"Word", "\xd0\x94\xd0\x90", {0x2684, 0x2180}}, Case{"LoneHighByte", "\xff", {0x00FF}},
        Case{"CutShortByAscii",
             "\xd0"
             "a",
             {0x00D0, 0x1E61}},
        Case{"CutShortBySilence", "\xe2\x84", {0x00E2, 0x0084}}),
    caseName);

TEST(KeyParser, LoneEscapeWaitsForTheSilenceThatSettlesIt) {
  KeyParser parser;
  parser.feed(0x1B);
  EXPECT_TRUE(parser.incomplete());
  // One millisecond short of the delay must settle nothing, as the rest of a sequence may still
  // come.
  parser.silence(KeyParser::kEscapeDelayMs - 1);
  EXPECT_FALSE(parser.hasKey());
  parser.silence(KeyParser::kEscapeDelayMs);
  EXPECT_EQ(takeAll(parser), std::vector<std::uint16_t>{0x011B});
  EXPECT_FALSE(parser.incomplete());
}

TEST(KeyParser, SequenceSplitAcrossReadsIsOneKey) {
  KeyParser parser;
  parser.feed(0x1B);
  // Pauses of 5 ms are too short to settle the open sequence, so the three pieces join into ESC [
  // 1 ; 5 D, which is Ctrl+Left.
  parser.silence(5);
  feed(parser, "[1;");
  parser.silence(5);
  feed(parser, "5D");
  EXPECT_EQ(takeAll(parser), std::vector<std::uint16_t>{0x73E0});
}

// An ESC settled by silence before the next key came stays an ESC, even when the key that
// follows is a letter (which would otherwise make it Alt with that letter).
TEST(KeyParser, EscapeSettledBeforeTheNextKeyStaysEscape) {
  KeyParser parser;
  parser.feed(0x1B);
  parser.silence(40);
  parser.feed('p');
  EXPECT_EQ(takeAll(parser), (std::vector<std::uint16_t>{0x011B, 0x1970}));
}

TEST(KeyParser, KeysWaitInTheOrderTyped) {
  KeyParser parser;
  feed(parser, "s");
  feed(parser, "\x1b[A");
  feed(parser, "g");
  ASSERT_TRUE(parser.hasKey());
  EXPECT_EQ(parser.takeKey(), 0x1F73);
  // Fed while two keys still wait, so it must queue behind them.
  feed(parser, "x");
  EXPECT_EQ(takeAll(parser), (std::vector<std::uint16_t>{0x48E0, 0x2267, 0x2D78}));
  // An empty queue yields 0.
  EXPECT_EQ(parser.takeKey(), 0);
}

TEST(KeyParser, FullBufferKeepsTheFirstKeys) {
  KeyParser parser;
  feed(parser, std::string(300, 'a') + "b");
  const std::vector<std::uint16_t> keys = takeAll(parser);
  // Of the 301 keys typed, 256 fit and the latest 45 are lost. The last one kept is therefore an
  // 'a', not the 'b'.
  EXPECT_EQ(keys.size(), 256u);
  EXPECT_EQ(keys.back(), 0x1E61);
  // Room again once keys have been taken.
  parser.feed('b');
  EXPECT_EQ(takeAll(parser), std::vector<std::uint16_t>{0x3062});
}

}  // namespace
