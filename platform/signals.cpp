#include "platform/signals.h"

#include <pthread.h>

namespace platform {

std::atomic<int> interruptSignal{0};
std::atomic<int> stopSignal{0};
std::atomic<int> continued{0};
std::atomic<int> resized{0};
std::atomic<int> signalArrived{0};

static_assert(std::atomic<int>::is_always_lock_free, "the handlers write these flags");

namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

SignalAnswerer* answerer = nullptr;
sigset_t ignoredFromStart;
bool startLookedAt = false;

extern "C" void noteInterrupt(int signal) {
  interruptSignal = signal;
  signalArrived = 1;
}

extern "C" void noteStop(int signal) {
  stopSignal = signal;
  signalArrived = 1;
}

extern "C" void noteContinue(int) {
  continued = 1;
  signalArrived = 1;
}

extern "C" void noteResize(int) {
  resized = 1;
  signalArrived = 1;
}

// What the signals were when the program started, looked at once before any is changed.
void lookAtStart() {
  if (startLookedAt) return;
  startLookedAt = true;
  sigemptyset(&ignoredFromStart);
  const sigset_t noted = notedSignals();
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (sigismember(&noted, signal) == 1 && ::sigaction(signal, nullptr, &current) == 0 &&
        current.sa_handler == SIG_IGN)
      sigaddset(&ignoredFromStart, signal);
  }
}

void note(int signal, void (*handler)(int)) {
  lookAtStart();
  // Under nohup, say, the hang-up stays ignored. An ignored continue would still continue
  // the process: it is noted all the same, so that the screen comes back.
  if (signal != SIGCONT && sigismember(&ignoredFromStart, signal) == 1) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a call that waits returns to be asked how to go on
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

sigset_t notedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kInterruptSignals) sigaddset(&set, signal);
  for (const int signal : kStopSignals) sigaddset(&set, signal);
  sigaddset(&set, SIGCONT);
  sigaddset(&set, SIGWINCH);
  return set;
}

void installInterruptHandlers() {
  lookAtStart();
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  for (const int signal : kInterruptSignals) note(signal, noteInterrupt);
}

void installTerminalHandlers() {
  for (const int signal : kStopSignals) note(signal, noteStop);
  note(SIGCONT, noteContinue);
  note(SIGWINCH, noteResize);
}

bool ignoredAtStart(int signal) {
  lookAtStart();
  return sigismember(&ignoredFromStart, signal) == 1;
}

bool stopProcess(int signal) {
  struct sigaction byDefault {};
  struct sigaction noted {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, &noted);
  sigset_t only;
  sigset_t previous;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, &previous);
  continued = 0;
  ::raise(signal);  // the process stands still here until it is continued
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::sigaction(signal, &noted, nullptr);
  return continued.exchange(0) != 0;
}

void setSignalAnswerer(SignalAnswerer* newAnswerer) { answerer = newAnswerer; }

AfterSignal answerSignals() {
  return answerer != nullptr ? answerer->answerSignals() : AfterSignal::GoOn;
}

}  // namespace platform
