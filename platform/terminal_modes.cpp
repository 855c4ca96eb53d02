#include "platform/terminal_modes.h"

#include <algorithm>
#include <utility>

namespace platform {

void TerminalModes::switchedOn(Mode mode, std::function<void()> undo) {
  if (isOn(mode) || !undo) return;
  undo_[mode] = std::move(undo);
  order_[count_++] = mode;
}

void TerminalModes::undo(Mode mode) {
  if (!isOn(mode)) return;
  // Taken out before it runs, so that an undo that fails half-way is not tried again.
  std::function<void()> step = std::exchange(undo_[mode], nullptr);
  auto* end = std::remove(order_.begin(), order_.begin() + count_, mode);
  count_ = static_cast<int>(end - order_.begin());
  step();
}

void TerminalModes::undoAll() {
  while (count_ > 0) undo(order_[count_ - 1]);
}

}  // namespace platform
