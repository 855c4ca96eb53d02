// The modes the program switches the terminal into, each kept with the step that undoes
// it, so that one routine gives the operator's terminal back as it was on every way out.
#pragma once

#include <array>
#include <functional>

namespace platform {

class TerminalModes {
 public:
  enum Mode {
    Keyboard,         // input without line editing and echo, keys read one by one
    ScrollingRegion,  // the console window as the terminal's scrolling region
    kModeCount
  };

  // The mode has been switched on; `undo` switches it off again. A mode switched on
  // twice keeps its first undo.
  void switchedOn(Mode mode, std::function<void()> undo);
  bool isOn(Mode mode) const { return static_cast<bool>(undo_[mode]); }
  // Switches one mode off, if it is on.
  void undo(Mode mode);
  // Switches every mode off, the latest first; each undo runs once.
  void undoAll();

 private:
  std::array<std::function<void()>, kModeCount> undo_;
  std::array<Mode, kModeCount> order_{};  // the modes that are on, in the order switched on
  int count_ = 0;
};

}  // namespace platform
