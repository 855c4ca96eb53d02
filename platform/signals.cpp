#include "platform/signals.h"

namespace platform {

volatile std::sig_atomic_t interruptSignal = 0;

namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void noteInterrupt(int signal) { interruptSignal = signal; }

}  // namespace

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kInterruptSignals) sigaddset(&set, signal);
  return set;
}

void installInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kInterruptSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace platform
