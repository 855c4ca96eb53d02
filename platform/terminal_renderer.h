// The console window drawn on a VT100 terminal: follows the screen model and sends each
// update to the terminal in one write.
#pragma once

#include <cstddef>
#include <string>

#include "platform/screen_model.h"
#include "platform/terminal_modes.h"

namespace platform {

// Output gathers up to this many bytes before it is sent, line end or not.
inline constexpr std::size_t kFlushSize = 4096;

// Writes all of the buffer and empties it, riding over interrupted and partial writes; a
// descriptor that cannot take it (a closed pipe, a full disk) loses the text, the run
// goes on.
void sendAll(int fd, std::string& buffer);

// Follows the screen model on a VT100 terminal. The model keeps the cursor; the terminal's
// own idea of it is trusted only right after a positioning, so the rules of the window
// hold whatever the terminal's width or wrapping habits are. Every update gathers in one
// buffer and goes out in one write.
//
// The first output takes the screen: the top 80 x 25 of the terminal, scrolling only
// inside the window. The renderer registers that mode with `modes`; undoing it gives the
// terminal back its whole scrolling region, with the cursor below the last text.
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

 private:
  void begin();
  void restore();
  void setRegion(const Window& window);
  void position(int row, int column);
  void moveTo(int row, int column);

  int fd_;
  const ScreenModel& model_;
  TerminalModes& modes_;
  std::string buffer_;
  int row_ = 1;
  int column_ = 1;
  bool known_ = false;
  bool touched_ = false;
  bool echoing_ = false;
};

}  // namespace platform
