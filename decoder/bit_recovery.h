// The state machine that turns the accepted extrema into bits: a minimum carries a 0, a
// maximum a 1, and a short interval marks the boundary between two equal bits.
#pragma once

#include <string_view>

enum class BitState { WaitZero, AfterZero, WaitOne, AfterOne };

// Runs from WaitZero until the run ends.
[[noreturn]] void runBitRecovery();
// One state's step: its trace, its search and the bit it takes; returns the next state.
BitState stepBitRecovery(BitState state);
// A long interval where a short one was due: shows where, sounds, and waits for the
// operator, who ends the run with ESC. Silent while no byte has been written.
void longPeriodAlert(std::string_view message);
