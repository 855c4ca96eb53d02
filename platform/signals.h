// The signals that end a run: the operator's interrupt (Ctrl+C), a termination and a
// hang-up. Their handler only notes the signal; the program acts on it at its next call
// into the platform.
#pragma once

#include <signal.h>

#include <csignal>

namespace platform {

// The signal noted last; 0 while none has come.
extern volatile std::sig_atomic_t interruptSignal;

// The interrupt, the termination and the hang-up, as a set to hold back or let in.
sigset_t interruptSignals();

// From now on those signals are noted, not acted on. File reads and writes they interrupt
// go on; the waits notice them.
void installInterruptHandlers();

}  // namespace platform
