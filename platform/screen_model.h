// The 80 x 25 text screen with its scrolling window and its one cursor.
//
// Both the terminal and the test screen draw through this model, so the rules of the
// window (wrap after the last column, backspace stopping at the left edge, line feed
// in the same column, carriage return to the first column, scrolling inside the
// window) exist once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

struct Window {
  int left = 1;
  int top = 1;
  int right = 80;
  int bottom = 25;
};

// Told about every change of the screen, so that a real terminal can follow it.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  virtual void cellWritten(int row, int column, char32_t glyph) = 0;
  virtual void windowScrolled(const Window& window) = 0;
  virtual void windowCleared(const Window& window) = 0;
  virtual void windowSet(const Window& window) = 0;
  virtual void bell() = 0;
};

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ScreenModel();

  void setObserver(ScreenObserver* observer) { observer_ = observer; }

  // Blanks the window; the cursor goes to its top-left corner.
  void clear();
  // Rows and columns count from 1, both ends included; the cursor goes to the top-left corner.
  void setWindow(int left, int top, int right, int bottom);

  // The system's own text, UTF-8: 0x07, 0x08, 0x0A and 0x0D act, everything else is shown.
  void writeText(std::string_view utf8);
  // Standard output on the same screen: a line feed there ends the line (first column, next row).
  void writeLineText(std::string_view utf8);
  // A byte from the data, an 866 code: the four controls act, every other code is its glyph.
  void writeDataByte(std::uint8_t code);
  // Shows the glyph at the cursor and advances, whatever the glyph is.
  void putGlyph(char32_t glyph);

  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  const Window& window() const { return window_; }
  char32_t cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  // The row as UTF-8, trailing blanks removed.
  std::string rowText(int row) const;
  // The bells rung so far.
  int bells() const { return bells_; }

 private:
  void control(std::uint8_t code);
  void lineFeed();
  void writeCodePoints(std::string_view utf8, bool newlineEndsLine);

  std::array<std::array<char32_t, kColumns>, kRows> cells_{};
  Window window_;
  int row_ = 1;
  int column_ = 1;
  int bells_ = 0;
  ScreenObserver* observer_ = nullptr;
};

}  // namespace platform
