// The signals the program takes notice of: the operator's interrupt (Ctrl+C), a termination
// and a hang-up, which end a run; and, with a terminal, a stop, a continue and a change of
// the terminal's size. Their handlers only note the signal. The program acts on it where it
// next passes through the platform, or inside a call that the signal has broken off (an
// open that waits for the other end of a FIFO, a write that waits for its reader, a wait
// for input) by asking answerSignals() how to go on.
#pragma once

#include <signal.h>

#include <atomic>

namespace platform {

// The interrupt, termination or hang-up noted last; 0 while none has come. It stays noted.
extern std::atomic<int> interruptSignal;
// A stop (SIGTSTP, SIGTTIN, SIGTTOU) not yet carried out, or 0.
extern std::atomic<int> stopSignal;
// The process has been continued; the terminal has changed its size.
extern std::atomic<int> continued;
extern std::atomic<int> resized;
// Some signal has come since the program last looked at the notes; taken back by whoever
// looks.
extern std::atomic<int> signalArrived;

// Every signal that is noted, as a set to hold back until a wait lets them in.
sigset_t notedSignals();

// From now on the interrupt, the termination and the hang-up are noted, and SIGPIPE and
// SIGXFSZ are ignored, so that a write to a reader that has gone, or past the file size
// limit, fails and is reported instead of ending the process. No handler restarts the call
// it interrupts: an open or a write that waits comes back to the program. A signal that
// was ignored when the program started stays ignored.
void installInterruptHandlers();
// With a terminal: stops, continues and changes of the terminal's size are noted too.
void installTerminalHandlers();
// Whether the signal was ignored when the program started (and so is ignored still).
bool ignoredAtStart(int signal);

// Stops the process now, as `signal` stops it by default, and returns once it has been
// continued: true, or false when the stop did not happen (a stop is discarded in a process
// group that no shell controls any more).
bool stopProcess(int signal);

// How a call that a signal has broken off goes on.
enum class AfterSignal {
  GoOn,    // as before: the signal asked nothing of it
  WindUp,  // the run or the process is ending: a call that waits gives up soon
};

// The realisation that installed the handlers answers for them.
class SignalAnswerer {
 public:
  virtual ~SignalAnswerer() = default;
  // Acts on what has been noted (it may stop the process, or end it when nothing is half
  // written) and tells the caller how to go on.
  virtual AfterSignal answerSignals() = 0;
};

void setSignalAnswerer(SignalAnswerer* answerer);
// The answer of the installed answerer; without one, every call goes on.
AfterSignal answerSignals();

}  // namespace platform
