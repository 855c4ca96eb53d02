#include "platform/terminal_renderer.h"

#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <charconv>

#include "platform/glyphs.h"

namespace platform {
namespace {

void appendNumber(std::string& out, int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

bool rowHasText(const ScreenModel& model, int row) {
  for (int column = 1; column <= ScreenModel::kColumns; ++column)
    if (model.cell(row, column) != U' ') return true;
  return false;
}

}  // namespace

TerminalRenderer::TerminalRenderer(int fd, const ScreenModel& model, TerminalModes& modes)
    : channel_(fd), model_(model), modes_(modes) {
  measure();
}

void TerminalRenderer::cellWritten(int row, int column, char32_t glyph) {
  if (echoing_) return;
  begin();
  if (!visible(row, column)) return;
  moveTo(row, column);
  appendUtf8(buffer_, glyph);
  column_ = column + 1;
  if (column_ > columns_) known_ = false;  // the terminal may wrap or stay
}

void TerminalRenderer::windowScrolled(const Window& window) {
  if (echoing_) return;
  begin();
  if (window.top > rows_) return;  // nothing of the window shows
  const int bottom = std::min(window.bottom, rows_);
  if (window.top < bottom) {
    moveTo(bottom, window.left);
    buffer_ +=
        "\x1b"
        "D";  // index: at the bottom margin the scrolling region moves up
    if (bottom == window.bottom) return;
  }
  // The row the terminal shows last now holds what came up from below its edge.
  position(bottom, 1);
  buffer_ += "\x1b[2K";
  drawRow(bottom);
}

void TerminalRenderer::windowCleared(const Window& window) {
  begin();
  if (window.top == 1 && window.bottom == ScreenModel::kRows) {
    buffer_ += "\x1b[H\x1b[2J";
  } else {
    for (int row = window.top; row <= std::min(window.bottom, rows_); ++row) {
      position(row, 1);
      buffer_ += "\x1b[2K";
    }
  }
  known_ = false;
}

void TerminalRenderer::windowSet(const Window& window) {
  begin();
  setRegion(window);
}

void TerminalRenderer::bell() {
  if (echoing_) return;
  begin();
  buffer_ += '\a';
}

void TerminalRenderer::setEchoing(bool echoing) {
  echoing_ = echoing;
  known_ = false;
}

void TerminalRenderer::flush() {
  if (!touched_) return;
  moveTo(std::min(model_.cursorRow(), rows_), std::min(model_.cursorColumn(), columns_));
  send();
}

void TerminalRenderer::flushIfFull() {
  if (buffer_.size() >= kFlushSize) flush();
}

void TerminalRenderer::measure() {
  winsize size{};
  if (::ioctl(channel_.fd(), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    sized(size.ws_row, size.ws_col);
}

void TerminalRenderer::sized(int rows, int columns) {
  rows_ = std::clamp(rows, 1, ScreenModel::kRows);
  columns_ = std::clamp(columns, 1, ScreenModel::kColumns);
  known_ = false;
}

void TerminalRenderer::redraw() {
  if (!drawn_) return;
  begin();
  buffer_ += "\x1b[H\x1b[2J";
  for (int row = 1; row <= rows_; ++row) drawRow(row);
  setRegion(model_.window());
  flush();
}

void TerminalRenderer::begin() {
  if (touched_) return;
  touched_ = true;
  drawn_ = true;
  setRegion(model_.window());
  modes_.switchedOn(TerminalModes::ScrollingRegion, [this] { restore(); });
}

void TerminalRenderer::restore() {
  if (!touched_) return;
  touched_ = false;
  buffer_ += "\x1b[r";
  // The shell goes on at the first row below the last text.
  const int row = model_.cursorRow();
  const int below = rowHasText(model_, row) ? row + 1 : row;
  if (below <= rows_) {
    position(below, 1);
  } else {
    // Below the terminal's bottom row: the screen moves up, and the rows that did not fit
    // are written out, so that the last of them stands above the shell's prompt.
    position(rows_, 1);
    for (int hidden = rows_ + 1; hidden < below; ++hidden) {
      buffer_ += "\r\n";
      buffer_ += model_.rowText(hidden);
    }
    buffer_ += "\r\n";
  }
  send();
}

void TerminalRenderer::send() {
  if (detached_)
    buffer_.clear();
  else
    channel_.send();
}

void TerminalRenderer::setRegion(const Window& window) {
  const int bottom = std::min(window.bottom, rows_);
  if (window.top < bottom) {
    buffer_ += "\x1b[";
    appendNumber(buffer_, window.top);
    buffer_ += ';';
    appendNumber(buffer_, bottom);
    buffer_ += 'r';
  } else {
    buffer_ += "\x1b[r";  // a window of one row, or below the terminal's edge: redrawn instead
  }
  known_ = false;  // the terminal puts its cursor home
}

void TerminalRenderer::position(int row, int column) {
  buffer_ += "\x1b[";
  appendNumber(buffer_, row);
  buffer_ += ';';
  appendNumber(buffer_, column);
  buffer_ += 'H';
  row_ = row;
  column_ = column;
  known_ = true;
}

void TerminalRenderer::moveTo(int row, int column) {
  if (!known_ || row != row_ || column != column_) position(row, column);
}

void TerminalRenderer::drawRow(int row) {
  int last = columns_;
  while (last > 0 && model_.cell(row, last) == U' ') --last;
  if (last == 0) return;
  position(row, 1);
  for (int column = 1; column <= last; ++column) appendUtf8(buffer_, model_.cell(row, column));
  column_ = last + 1;
  if (column_ > columns_) known_ = false;
}

}  // namespace platform
