// The renderer's bytes played on a small VT100 terminal of 80 x 25: after every update the
// terminal shows what the screen model holds, with the cursor where the model has it.
#include "platform/terminal_renderer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/glyphs.h"
#include "platform/screen_model.h"
#include "platform/terminal_modes.h"

namespace platform {
namespace {

// What a VT100 of up to 80 x 25 does with the sequences the renderer sends: cursor
// position, scrolling region (which puts the cursor home), index, erase in line and in
// display, the bell, carriage return and line feed, and UTF-8 text. A character in the
// last column leaves the cursor there; the next character wraps it first. Any other
// sequence, or a position or region past its edges, fails the test.
class Vt100 {
 public:
  static constexpr int kMaxRows = 25;
  static constexpr int kMaxColumns = 80;

  explicit Vt100(int rows = kMaxRows, int columns = kMaxColumns)
      : rows_(rows), columns_(columns), bottom_(rows) {
    for (auto& line : cells_) line.fill(U' ');
  }

  // Lines that have scrolled off its top row, as a terminal keeps them.
  const std::vector<std::string>& history() const { return history_; }

  void feed(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
      const char c = bytes[pos];
      if (c == '\x1b') {
        pos = escape(bytes, pos + 1);
      } else if (c == '\r') {
        column_ = 1, wrapNext_ = false, ++pos;
      } else if (c == '\n') {
        index(), ++pos;
      } else if (c == '\a') {
        ++bells_, ++pos;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        ADD_FAILURE() << "control code " << static_cast<int>(c) << " sent to the terminal";
        ++pos;
      } else {
        print(nextCodePoint(bytes, pos));
      }
    }
  }

  std::string rowText(int row) const {
    return rowUtf8({cells_[row - 1].data(), cells_[row - 1].size()});
  }
  int row() const { return row_; }
  int column() const { return column_; }
  int top() const { return top_; }
  int bottom() const { return bottom_; }
  int bells() const { return bells_; }

 private:
  std::size_t escape(std::string_view bytes, std::size_t pos) {
    if (pos < bytes.size() && bytes[pos] == 'D') {
      index();
      return pos + 1;
    }
    if (pos >= bytes.size() || bytes[pos] != '[') {
      ADD_FAILURE() << "unknown escape sequence at " << pos;
      return pos;
    }
    std::vector<int> numbers;
    int number = -1;
    for (++pos; pos < bytes.size(); ++pos) {
      const char c = bytes[pos];
      if (c >= '0' && c <= '9') {
        number = (number < 0 ? 0 : number * 10) + (c - '0');
      } else if (c == ';') {
        numbers.push_back(number), number = -1;
      } else {
        numbers.push_back(number);
        control(c, numbers);
        return pos + 1;
      }
    }
    ADD_FAILURE() << "unfinished escape sequence";
    return pos;
  }

  static int argument(const std::vector<int>& numbers, std::size_t i, int otherwise) {
    return i < numbers.size() && numbers[i] > 0 ? numbers[i] : otherwise;
  }

  void control(char final, const std::vector<int>& numbers) {
    wrapNext_ = false;
    switch (final) {
      case 'H':
        row_ = argument(numbers, 0, 1), column_ = argument(numbers, 1, 1);
        EXPECT_LE(row_, rows_);
        EXPECT_LE(column_, columns_);
        break;
      case 'r':
        top_ = argument(numbers, 0, 1), bottom_ = argument(numbers, 1, rows_);
        EXPECT_LT(top_, bottom_);
        EXPECT_LE(bottom_, rows_);
        row_ = 1, column_ = 1;
        break;
      case 'J':
        EXPECT_EQ(argument(numbers, 0, 0), 2) << "only the whole display is erased";
        for (auto& line : cells_) line.fill(U' ');
        break;
      case 'K':
        EXPECT_EQ(argument(numbers, 0, 0), 2) << "only whole lines are erased";
        cells_[row_ - 1].fill(U' ');
        break;
      default:
        ADD_FAILURE() << "unknown control sequence ending in " << final;
    }
  }

  void index() {
    wrapNext_ = false;
    if (row_ == bottom_) {
      if (top_ == 1 && bottom_ == rows_) history_.push_back(rowText(1));
      for (int r = top_; r < bottom_; ++r) cells_[r - 1] = cells_[r];
      cells_[bottom_ - 1].fill(U' ');
    } else if (row_ < rows_) {
      ++row_;
    }
  }

  void print(char32_t glyph) {
    if (wrapNext_) column_ = 1, index();
    cells_[row_ - 1][column_ - 1] = glyph;
    if (column_ < columns_)
      ++column_;
    else
      wrapNext_ = true;
  }

  int rows_;
  int columns_;
  std::array<std::array<char32_t, kMaxColumns>, kMaxRows> cells_{};
  int row_ = 1;
  int column_ = 1;
  int top_ = 1;
  int bottom_;
  bool wrapNext_ = false;
  int bells_ = 0;
  std::vector<std::string> history_;
};

class RendererTest : public ::testing::Test {
 protected:
  RendererTest() { model.setObserver(&renderer); }
  ~RendererTest() override { std::fclose(wire_); }

  // Sends the update and plays what reached the terminal.
  void show() {
    renderer.flush();
    takeWire();
  }
  void takeWire() {
    std::string bytes;
    char block[4096];
    std::fseek(wire_, static_cast<long>(played_), SEEK_SET);
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, wire_)) > 0;)
      bytes.append(block, n);
    played_ += bytes.size();
    terminal.feed(bytes);
  }

  void expectTerminalShowsTheModel() {
    for (int r = 1; r <= ScreenModel::kRows; ++r)
      EXPECT_EQ(terminal.rowText(r), model.rowText(r)) << "row " << r;
    EXPECT_EQ(terminal.row(), model.cursorRow());
    EXPECT_EQ(terminal.column(), model.cursorColumn());
    EXPECT_EQ(terminal.top(), model.window().top);
    EXPECT_EQ(terminal.bottom(), model.window().bottom);
    EXPECT_EQ(terminal.bells(), model.bells());
  }

  // The header on rows 1 to 10 and the console window of rows 11 to 24.
  void startRun() {
    model.clear();
    for (int line = 1; line <= 10; ++line)
      model.writeLineText("    header line " + std::to_string(line) + "\n");
    model.setWindow(1, 11, 80, 24);
  }

  // Lines of the decoding log, each shown as it is written; the first ones long enough to
  // wrap.
  template <typename Check>
  void writeLog(int lines, Check check) {
    for (int line = 0; line < lines; ++line) {
      model.writeText("\r\n" + std::to_string(1000 + line) + ":   ");
      model.writeText(line < 3 ? std::string(90, 'x') : "Ж 41 42 43");
      show();
      check();
    }
  }

  std::FILE* wire_ = std::tmpfile();  // what the renderer writes, as the terminal gets it
  std::size_t played_ = 0;
  ScreenModel model;
  TerminalModes modes;
  TerminalRenderer renderer{::fileno(wire_), model, modes};
  Vt100 terminal;
};

// The screen of a run: the header on rows 1 to 10, then the window of rows 11 to 24 with
// the decoding log, long lines that wrap, controls from the data, and enough lines that
// the window scrolls while the header and row 25 stay.
TEST_F(RendererTest, HeaderWindowWrapsAndScrollsAsTheModel) {
  ASSERT_NE(wire_, nullptr);
  model.clear();
  for (int line = 1; line <= 10; ++line)
    model.writeLineText("    header line " + std::to_string(line) + "\n");
  model.setWindow(1, 11, 80, 24);
  show();
  expectTerminalShowsTheModel();

  model.writeText("---------------- DECODE WAVE-FORMAT ---------------\r\n");
  model.writeText(std::string(80, '=') + "wrapped exactly at the last column");
  show();
  expectTerminalShowsTheModel();

  for (int line = 0; line < 30; ++line) {
    model.writeText("\r\n" + std::to_string(1000 + line) + ":   ");
    for (std::uint8_t byte : {0x41, 0x08, 0x42, 0x0D, 0x43, 0x0A, 0x44, 0xE0, 0x07, 0x01})
      model.writeDataByte(byte);
    if (line % 7 == 0) show();  // updates of every size
  }
  model.writeText(std::string(200, '#'));  // wraps twice, then scrolls at the bottom
  show();
  expectTerminalShowsTheModel();
  EXPECT_EQ(terminal.rowText(10), "    header line 10");
  EXPECT_EQ(terminal.rowText(25), "");

  model.clear();  // the window alone
  model.writeText("again");
  show();
  expectTerminalShowsTheModel();

  model.writeText(std::string(20, '\n') + "below empty lines");  // line feeds alone scroll
  show();
  expectTerminalShowsTheModel();
}

// Text gathered beyond the flush size goes out by itself, and in order.
TEST_F(RendererTest, FullBufferIsSentWithoutAFlush) {
  ASSERT_NE(wire_, nullptr);
  model.setWindow(1, 11, 80, 24);
  for (int i = 0; i < 200; ++i) {
    model.writeText("line " + std::to_string(i) + " " + std::string(30, 'x') + "\r\n");
    renderer.flushIfFull();
  }
  takeWire();
  EXPECT_GE(played_, kFlushSize);
  show();
  expectTerminalShowsTheModel();
}

// A line typed at the prompt is echoed by the terminal itself; the model follows the echo
// and the renderer sends nothing for it, so the text stands once and in its place.
TEST_F(RendererTest, TypedLineIsShownByTheTerminalAlone) {
  ASSERT_NE(wire_, nullptr);
  model.setWindow(1, 11, 80, 24);
  for (int i = 0; i < 13; ++i) model.writeText("log\r\n");
  model.writeLineText("Введите адрес перехода после считаной единицы: ");
  show();
  terminal.feed("0x2C\r\n");  // the terminal's echo, at the bottom of the window
  renderer.setEchoing(true);
  model.writeLineText("0x2C\n");
  renderer.setEchoing(false);
  model.writeLineText("after the jump");
  show();
  expectTerminalShowsTheModel();
}

// Undoing the screen mode gives the terminal its whole scrolling region back, the cursor
// at the start of the row below the last text; at the bottom row the screen moves up.
TEST_F(RendererTest, RestoreLeavesTheCursorBelowTheText) {
  ASSERT_NE(wire_, nullptr);
  model.setWindow(1, 11, 80, 24);
  model.writeText("summary");
  show();
  modes.undoAll();
  takeWire();
  EXPECT_EQ(terminal.top(), 1);
  EXPECT_EQ(terminal.bottom(), 25);
  EXPECT_EQ(terminal.row(), 12);
  EXPECT_EQ(terminal.column(), 1);
}

TEST_F(RendererTest, RestoreOnTheBottomRowMovesTheScreenUp) {
  ASSERT_NE(wire_, nullptr);
  model.setWindow(1, 1, 80, 25);
  for (int i = 0; i < 30; ++i) model.writeText("row " + std::to_string(i) + "\r\n");
  model.writeText("last");
  show();
  expectTerminalShowsTheModel();
  modes.undoAll();
  takeWire();
  EXPECT_EQ(terminal.rowText(24), "last");
  EXPECT_EQ(terminal.row(), 25);
  EXPECT_EQ(terminal.column(), 1);
  EXPECT_EQ(terminal.rowText(25), "");
}

// A terminal that changed its size has lost its scrolling region, and maybe its picture:
// the redraw gives it the whole screen again, and the window scrolls in its rows as before.
TEST_F(RendererTest, RedrawGivesATerminalThatLostItsPictureTheWholeScreen) {
  ASSERT_NE(wire_, nullptr);
  renderer.redraw();
  takeWire();
  EXPECT_EQ(played_, 0u) << "nothing to draw again before the screen was taken";
  startRun();
  writeLog(30, [] {});
  expectTerminalShowsTheModel();
  terminal = Vt100();  // nothing of what the terminal showed is relied on
  renderer.redraw();
  takeWire();
  expectTerminalShowsTheModel();
  writeLog(5, [this] { expectTerminalShowsTheModel(); });
}

struct TerminalSize {
  int rows;
  int columns;
};

void PrintTo(const TerminalSize& size, std::ostream* os) {
  *os << size.columns << " x " << size.rows;
}

// The part of a model's row that a terminal `columns` wide shows.
std::string shownPart(const ScreenModel& model, int row, int columns) {
  std::u32string cells;
  for (int column = 1; column <= columns; ++column) cells += model.cell(row, column);
  return rowUtf8(cells);
}

class SmallTerminal : public RendererTest, public ::testing::WithParamInterface<TerminalSize> {};

// A terminal smaller than the screen shows the part of it that fits, and nothing is drawn
// past its edges (the test terminal fails any position or region beyond them). When it is
// given back, the rows below its bottom edge are written out, so that the summary can be
// read and the shell's prompt comes below it.
TEST_P(SmallTerminal, ShowsThePartThatFitsAndWritesOutTheRestWhenGivenBack) {
  ASSERT_NE(wire_, nullptr);
  const int rows = GetParam().rows;
  const int columns = GetParam().columns;
  renderer.sized(rows, columns);
  terminal = Vt100(rows, columns);
  auto expectShownPart = [&] {
    for (int r = 1; r <= rows; ++r)
      ASSERT_EQ(terminal.rowText(r), shownPart(model, r, columns)) << "row " << r;
    EXPECT_EQ(terminal.row(), std::min(model.cursorRow(), rows));
    EXPECT_EQ(terminal.column(), std::min(model.cursorColumn(), columns));
  };
  startRun();
  show();
  expectShownPart();
  writeLog(30, expectShownPart);
  const std::vector<std::string> summary = {"ЗАПИСЬ ПРЕКРАЩЕНА", "Декодировано 40 байтов",
                                            "Время работы = 1 сек."};
  model.writeLineText("\n" + summary[0] + "\n" + summary[1] + "\n" + summary[2] + "\n");
  show();
  expectShownPart();
  ASSERT_EQ(model.rowText(model.cursorRow() - 1), summary[2]);

  modes.undoAll();
  takeWire();
  std::vector<std::string> seen = terminal.history();
  for (int r = 1; r <= rows; ++r) seen.push_back(terminal.rowText(r));
  std::vector<std::string> below;  // the rows of the screen the terminal had no room for
  for (int r = rows + 1; r < model.cursorRow(); ++r) below.push_back(model.rowText(r));
  below.push_back("");  // where the cursor waits
  ASSERT_GE(seen.size(), below.size());
  EXPECT_EQ(std::vector<std::string>(seen.end() - static_cast<long>(below.size()), seen.end()),
            below);
  EXPECT_EQ(terminal.row(), rows);
  EXPECT_EQ(terminal.column(), 1);
  EXPECT_EQ(terminal.top(), 1);
  EXPECT_EQ(terminal.bottom(), rows);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTerminal,
                         ::testing::Values(TerminalSize{20, 60},   // a window of 10 rows shows
                                           TerminalSize{12, 80},   // a window of 2 rows
                                           TerminalSize{11, 80},   // one row of the window
                                           TerminalSize{5, 40}));  // the header's top alone

}  // namespace
}  // namespace platform
