#include "platform/terminal_modes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::TerminalModes;

TEST(TerminalModes, UndoAllSwitchesEveryModeOffOnceLatestFirst) {
  TerminalModes modes;
  std::string undone;
  modes.switchedOn(TerminalModes::Keyboard, [&] { undone += "keyboard "; });
  modes.switchedOn(TerminalModes::ScrollingRegion, [&] { undone += "region "; });
  EXPECT_TRUE(modes.isOn(TerminalModes::Keyboard));
  modes.undoAll();
  modes.undoAll();
  EXPECT_EQ(undone, "region keyboard ");
  EXPECT_FALSE(modes.isOn(TerminalModes::Keyboard));
  EXPECT_FALSE(modes.isOn(TerminalModes::ScrollingRegion));
}

// The keyboard mode is left for a line read and taken again after it: the undo that
// counts at the end is the one of the latest switch.
TEST(TerminalModes, ModeSwitchedOffAndOnAgainIsUndoneInItsNewPlace) {
  TerminalModes modes;
  std::string undone;
  modes.switchedOn(TerminalModes::Keyboard, [&] { undone += "keyboard "; });
  modes.switchedOn(TerminalModes::ScrollingRegion, [&] { undone += "region "; });
  modes.undo(TerminalModes::Keyboard);
  EXPECT_EQ(undone, "keyboard ");
  modes.undo(TerminalModes::Keyboard);  // already off: nothing to do
  modes.switchedOn(TerminalModes::Keyboard, [&] { undone += "keyboard-again "; });
  modes.undoAll();
  EXPECT_EQ(undone, "keyboard keyboard-again region ");
}

TEST(TerminalModes, ModeSwitchedOnTwiceKeepsItsFirstUndo) {
  TerminalModes modes;
  std::string undone;
  modes.switchedOn(TerminalModes::Keyboard, [&] { undone += "first "; });
  modes.switchedOn(TerminalModes::Keyboard, [&] { undone += "second "; });
  modes.undoAll();
  EXPECT_EQ(undone, "first ");
}

}  // namespace
