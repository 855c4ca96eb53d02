/*
 * Checks where the screen model puts text, controls and data bytes, and how codes turn into glyphs
 * and console bytes. The screen tests write into a window of rows 11 to 24, then read back whole
 * rows and the cursor. The test library builds a new fixture for each test, so no text or cursor
 * position carries over. Rows and columns count from 1, and rowText drops the spaces after the
 * last character. The other tests call the glyph, stream and UTF-8 functions without a screen.
 */
#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console_stream.h"
#include "platform/glyphs.h"

namespace platform {
namespace {

class ScreenModelTest : public ::testing::Test {
 protected:
  // The arguments are left, top, right and bottom; the cursor goes to the window's top left cell,
  // so the next text starts on row 11.
  ScreenModelTest() { screen.setWindow(1, 11, 80, 24); }
  ScreenModel screen;
};

TEST_F(ScreenModelTest, WrapsRightAfterTheLastColumn) {
  screen.writeText(std::string(80, 'x'));
  // The wrap happens as soon as column 80 is filled, not when the next character comes.
  EXPECT_EQ(screen.cursorRow(), 12);
  EXPECT_EQ(screen.cursorColumn(), 1);
  screen.writeText("y");
  EXPECT_EQ(screen.rowText(11), std::string(80, 'x'));
  EXPECT_EQ(screen.rowText(12), "y");
}

TEST_F(ScreenModelTest, ControlsMoveTheCursorWithinTheWindow) {
  screen.setWindow(5, 11, 80, 24);
  // a and b take columns 5 and 6; the two backspaces return to 5 without erasing, so X replaces
  // the a alone.
  screen.writeText("ab\b\bX");
  EXPECT_EQ(screen.rowText(11), "    Xb");
  screen.writeText("\b\b\b\bY");  // backspace stops at the window's left edge
  EXPECT_EQ(screen.rowText(11), "    Yb");
  screen.writeText("cd\nZ");  // line feed: one row down, same column
  EXPECT_EQ(screen.rowText(12), "       Z");
  screen.writeText("\rW");  // carriage return: the window's first column
  EXPECT_EQ(screen.rowText(12), "    W  Z");
  screen.writeText("\a");
  EXPECT_EQ(screen.bells(), 1);
  EXPECT_EQ(screen.cursorColumn(), 6);
}

TEST_F(ScreenModelTest, ScrollsWithinTheWindowOnly) {
  ScreenModel full;
  full.writeText("header");
  full.setWindow(1, 11, 80, 24);
  for (int line = 1; line <= 15; ++line) full.writeText("\r\nline " + std::to_string(line));
  EXPECT_EQ(full.rowText(1), "header");
  EXPECT_EQ(full.rowText(10), "");
  EXPECT_EQ(full.rowText(11), "line 2");
  EXPECT_EQ(full.rowText(24), "line 15");
  EXPECT_EQ(full.rowText(25), "");
  EXPECT_EQ(full.cursorRow(), 24);
}

TEST_F(ScreenModelTest, DataBytesShowTheirGlyphsButTheFourControls) {
  for (int code : {0x00, 0x01, 0x1B, 0x7F, 0x80, 0xB0, 0xE6, 0xF0, 0xFF})
    screen.writeDataByte(code);
  // The last glyph, for 0xFF, is a no-break space, which rowText keeps although it drops ordinary
  // spaces at the end.
  EXPECT_EQ(screen.rowText(11), " \u263A\u2190\u2302\u0410\u2591\u0446\u0401\u00A0");
  screen.writeDataByte(0x0D);
  screen.writeDataByte(0x0A);
  screen.writeDataByte('A');
  EXPECT_EQ(screen.rowText(12), "A");
}

TEST_F(ScreenModelTest, LineTextEndsTheLineAtALineFeed) {
  // Unlike in writeText, the line feed here also returns to the first column; otherwise cd would
  // stand under column 3.
  screen.writeLineText("ab\ncd");
  EXPECT_EQ(screen.rowText(11), "ab");
  EXPECT_EQ(screen.rowText(12), "cd");
}

TEST(Glyphs, EveryCodeHasOneScreenGlyph) {
  const char* const expected[] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                  "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                  "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  for (int code = 0; code < 32; ++code) EXPECT_EQ(glyphUtf8(code), expected[code]) << code;
  EXPECT_EQ(glyphUtf8(0x41), "A");
  EXPECT_EQ(glyphUtf8(0x7F), "⌂");
  EXPECT_EQ(glyphUtf8(0x80), "А");
  EXPECT_EQ(glyphUtf8(0x9F), "Я");
  EXPECT_EQ(glyphUtf8(0xA0), "а");
  // The small letters come in two runs: п at 0xAF is followed by р only at 0xE0, with the line and
  // block glyphs between.
  EXPECT_EQ(glyphUtf8(0xAF), "п");
  EXPECT_EQ(glyphUtf8(0xC4), "─");
  EXPECT_EQ(glyphUtf8(0xDB), "█");
  EXPECT_EQ(glyphUtf8(0xE0), "р");
  EXPECT_EQ(glyphUtf8(0xEF), "я");
  EXPECT_EQ(glyphUtf8(0xF1), "ё");
  EXPECT_EQ(glyphUtf8(0xFC), "№");
  EXPECT_EQ(glyphUtf8(0xFF), "\u00A0");
}

TEST(ConsoleStream, OnlyTheFourControlsPassAsBytes) {
  std::string stream;
  for (int code = 0; code < 256; ++code) appendConsoleByte(stream, static_cast<std::uint8_t>(code));
  for (const char c : stream) {
    const auto byte = static_cast<unsigned char>(c);
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so a byte caught here is a real
    // control code and not part of a glyph.
    if (byte < 0x20 || byte == 0x7F) {
      EXPECT_TRUE(byte == 0x07 || byte == 0x08 || byte == 0x0A || byte == 0x0D) << int(byte);
    }
  }
  std::string text;
  appendConsoleText(text, "a\x1b[2Jb\r\n");
  EXPECT_EQ(text, "a\u2190[2Jb\r\n");
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  const std::string text = "\xD0\x96\xFF\xC3";
  std::size_t pos = 0;
  EXPECT_EQ(nextCodePoint(text, pos), U'Ж');
  // 0xFF can't begin a character and 0xC3 lacks its second byte; each uses up one byte, so pos
  // goes 2, 3, 4 and stops at the end.
  EXPECT_EQ(nextCodePoint(text, pos), U'\uFFFD');
  EXPECT_EQ(nextCodePoint(text, pos), U'\uFFFD');
  EXPECT_EQ(pos, text.size());
}

}  // namespace
}  // namespace platform
