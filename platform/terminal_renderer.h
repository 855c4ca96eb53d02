// The console window drawn on a VT100 terminal: follows the screen model and sends each
// update to the terminal in one write.
#pragma once

#include <string>

#include "platform/channel.h"
#include "platform/screen_model.h"
#include "platform/terminal_modes.h"

namespace platform {

// Follows the screen model on a VT100 terminal. The model keeps the cursor; the terminal's
// own idea of it is trusted only right after a positioning, so the rules of the window
// hold whatever the terminal's width or wrapping habits are. Every update gathers in one
// buffer and goes out in one write.
//
// The first output takes the screen: the top 80 x 25 of the terminal, scrolling only
// inside the window. The renderer registers that mode with `modes`; undoing it gives the
// terminal back its whole scrolling region, with the cursor below the last text.
//
// A terminal smaller than the screen shows the part of it that fits: nothing is drawn past
// its edges, the window scrolls in the rows it has, and when the terminal is given back,
// the rows below its bottom edge are written out below the last row it shows, so that the
// text of the end of the run (the summary) can be read and what follows comes after it.
class TerminalRenderer : public ScreenObserver {
 public:
  TerminalRenderer(int fd, const ScreenModel& model, TerminalModes& modes);

  void cellWritten(int row, int column, char32_t glyph) override;
  void windowScrolled(const Window& window) override;
  void windowCleared(const Window& window) override;
  void windowSet(const Window& window) override;
  void bell() override;

  // Text that the terminal has already shown itself, as its echo of a typed line.
  void setEchoing(bool echoing);

  // Shows the cursor where the model has it and sends what has gathered, in one write.
  void flush();
  void flushIfFull();
  // An update is half way to the terminal.
  bool sending() const { return channel_.sending(); }

  // The terminal's size, as it tells it; the screen's when it does not.
  void measure();
  // The terminal has `rows` and `columns`.
  void sized(int rows, int columns);
  // Draws the whole screen again from the model, once it has been drawn at all: every row
  // that fits, the window as the scrolling region, the cursor. After the terminal changed
  // its size (which resets its scrolling region) or was lent to others.
  void redraw();
  // The terminal is no longer the program's: nothing more is sent to it.
  void detach() { detached_ = true; }

 private:
  void begin();
  void restore();
  void send();
  void setRegion(const Window& window);
  void position(int row, int column);
  void moveTo(int row, int column);
  // The row as the model has it, from the cursor at its first column, up to its last text.
  void drawRow(int row);
  bool visible(int row, int column) const { return row <= rows_ && column <= columns_; }

  Channel channel_;
  std::string& buffer_ = channel_.text();
  const ScreenModel& model_;
  TerminalModes& modes_;
  int rows_ = ScreenModel::kRows;  // of the screen, those the terminal shows
  int columns_ = ScreenModel::kColumns;
  int row_ = 1;
  int column_ = 1;
  bool known_ = false;
  bool touched_ = false;  // the screen is taken: the scrolling region is the window's
  bool drawn_ = false;    // the screen has been taken at least once
  bool echoing_ = false;
  bool detached_ = false;
};

}  // namespace platform
