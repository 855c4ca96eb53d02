#include "platform/terminal_renderer.h"

#include <charconv>

#include "platform/file_descriptor.h"
#include "platform/glyphs.h"

namespace platform {
namespace {

void appendNumber(std::string& out, int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

}  // namespace

void sendAll(int fd, std::string& buffer) {
  writeAll(fd, buffer.data(), buffer.size());  // what the descriptor refuses is lost
  buffer.clear();
}

TerminalRenderer::TerminalRenderer(int fd, const ScreenModel& model, TerminalModes& modes)
    : fd_(fd), model_(model), modes_(modes) {
  buffer_.reserve(2 * kFlushSize);
}

void TerminalRenderer::cellWritten(int row, int column, char32_t glyph) {
  if (echoing_) return;
  begin();
  moveTo(row, column);
  appendUtf8(buffer_, glyph);
  column_ = column + 1;
  if (column_ > ScreenModel::kColumns) known_ = false;  // the terminal may wrap or stay
}

void TerminalRenderer::windowScrolled(const Window& window) {
  if (echoing_) return;
  begin();
  moveTo(window.bottom, window.left);
  buffer_ +=
      "\x1b"
      "D";  // index: at the bottom margin the scrolling region moves up
}

void TerminalRenderer::windowCleared(const Window& window) {
  begin();
  if (window.top == 1 && window.bottom == ScreenModel::kRows) {
    buffer_ += "\x1b[H\x1b[2J";
  } else {
    for (int row = window.top; row <= window.bottom; ++row) {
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
  moveTo(model_.cursorRow(), model_.cursorColumn());
  sendAll(fd_, buffer_);
}

void TerminalRenderer::flushIfFull() {
  if (buffer_.size() >= kFlushSize) flush();
}

void TerminalRenderer::begin() {
  if (touched_) return;
  touched_ = true;
  setRegion(model_.window());
  modes_.switchedOn(TerminalModes::ScrollingRegion, [this] { restore(); });
}

void TerminalRenderer::restore() {
  if (!touched_) return;
  const int row = model_.cursorRow();
  bool textOnRow = false;
  for (int column = 1; column <= ScreenModel::kColumns && !textOnRow; ++column)
    textOnRow = model_.cell(row, column) != U' ';
  buffer_ += "\x1b[r";
  if (!textOnRow) {
    position(row, 1);
  } else if (row < ScreenModel::kRows) {
    position(row + 1, 1);
  } else {
    position(row, 1);
    buffer_ += "\r\n";  // below the bottom row: the screen moves up one row
  }
  sendAll(fd_, buffer_);
  touched_ = false;
}

void TerminalRenderer::setRegion(const Window& window) {
  buffer_ += "\x1b[";
  appendNumber(buffer_, window.top);
  buffer_ += ';';
  appendNumber(buffer_, window.bottom);
  buffer_ += 'r';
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

}  // namespace platform
