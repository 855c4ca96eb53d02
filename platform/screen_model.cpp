/*
 * Holds the screen as a grid of code points and turns text and data bytes into changes of it. Text
 * and data bytes end in putGlyph() or control(), which change the grid or the cursor and report
 * visible changes to the observer, if one is set. The cursor stays inside the window after each
 * operation, and the unchecked cell indexes rely on that.
 */
#include "platform/screen_model.h"

#include <algorithm>

#include "platform/glyphs.h"

namespace platform {

ScreenModel::ScreenModel() {
  // The array starts as zeros, while blank cells are recognised by comparing them with a space.
  for (auto& line : cells_) line.fill(U' ');
}

void ScreenModel::clear() {
  for (int r = window_.top; r <= window_.bottom; ++r)
    for (int c = window_.left; c <= window_.right; ++c) cells_[r - 1][c - 1] = U' ';
  row_ = window_.top;
  column_ = window_.left;
  if (observer_) observer_->windowCleared(window_);
}

void ScreenModel::setWindow(int left, int top, int right, int bottom) {
  // Each far edge is clamped against the near edge already corrected, so the window keeps at least
  // one cell: (70, 5, 60, 30) becomes columns 70 to 70, rows 5 to 25.
  left = std::clamp(left, 1, kColumns);
  right = std::clamp(right, left, kColumns);
  top = std::clamp(top, 1, kRows);
  bottom = std::clamp(bottom, top, kRows);
  window_ = Window{left, top, right, bottom};
  row_ = top;
  column_ = left;
  if (observer_) observer_->windowSet(window_);
}

void ScreenModel::putGlyph(char32_t glyph) {
  cells_[row_ - 1][column_ - 1] = glyph;
  if (observer_) observer_->cellWritten(row_, column_, glyph);
  // The wrap comes at once, so a glyph in the window's last cell scrolls it immediately.
  if (++column_ > window_.right) {
    column_ = window_.left;
    lineFeed();
  }
}

void ScreenModel::lineFeed() {
  if (row_ < window_.bottom) {
    ++row_;
    return;
  }
  // Index r is the row below row r. Going downwards reads each row before it is overwritten: in
  // rows 3 to 5, 4 goes to 3, 5 to 4, then 5 is blanked.
  for (int r = window_.top; r < window_.bottom; ++r)
    std::copy(cells_[r].begin() + (window_.left - 1), cells_[r].begin() + window_.right,
              cells_[r - 1].begin() + (window_.left - 1));
  std::fill(cells_[window_.bottom - 1].begin() + (window_.left - 1),
            cells_[window_.bottom - 1].begin() + window_.right, U' ');
  if (observer_) observer_->windowScrolled(window_);
}

void ScreenModel::control(std::uint8_t code) {
  switch (code) {
    case 0x07:
      ++bells_;
      if (observer_) observer_->bell();
      break;
    case 0x08:
      if (column_ > window_.left) --column_;
      break;
    case 0x0A:
      lineFeed();
      break;
    case 0x0D:
      column_ = window_.left;
      break;
    default:
      putGlyph(glyphCodePoint(code));
  }
}

void ScreenModel::writeDataByte(std::uint8_t code) {
  if (isScreenControl(code))
    control(code);
  else
    putGlyph(glyphCodePoint(code));
}

void ScreenModel::writeCodePoints(std::string_view utf8, bool newlineEndsLine) {
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = nextCodePoint(utf8, pos);
    if (cp == U'\n' && newlineEndsLine) {
      control(0x0D);
      control(0x0A);
    } else if (cp < 0x20 || cp == 0x7F) {
      // A control code in text behaves as on the screen: four act, the rest show their glyph.
      writeDataByte(static_cast<std::uint8_t>(cp));
    } else {
      putGlyph(cp);
    }
  }
}

void ScreenModel::writeText(std::string_view utf8) { writeCodePoints(utf8, false); }

void ScreenModel::writeLineText(std::string_view utf8) { writeCodePoints(utf8, true); }

std::string ScreenModel::rowText(int row) const {
  return rowUtf8({cells_[row - 1].data(), cells_[row - 1].size()});
}

}  // namespace platform
