/*
 * Links the live names into a list through the objects themselves, so that the signal handler can
 * walk it without allocating. Making and destroying a name relinks that list, and signals must be
 * held off meanwhile, or the handler could meet it half changed.
 */
#include "prep/common/temporary_names.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace prep {

void removeTemporariesOnSignals() {
  // These leave the process alive.
  constexpr int kHarmless[] = {SIGCHLD, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH};
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (std::count(std::begin(kHarmless), std::end(kHarmless), signal) != 0 ||
        ::sigaction(signal, nullptr, &action) != 0 || action.sa_handler != SIG_DFL)
      continue;
    action.sa_handler = TemporaryName::removeAll;
    // The default action is back once the handler is entered, so the raise in removeAll is fatal;
    // with every signal masked, it waits until the handler returns.
    action.sa_flags = SA_RESETHAND;
    sigfillset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);  // refused for the two that cannot be caught
  }
}

SignalsHeld::SignalsHeld() {
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

TemporaryName::TemporaryName(std::string path, int folder)
    : path_(std::move(path)), folder_(folder), older_(std::exchange(newest_, this)) {}

TemporaryName::~TemporaryName() {
  const SignalsHeld held;
  remove();
  TemporaryName** link = &newest_;
  while (*link != this) link = &(*link)->older_;
  *link = older_;
}

void TemporaryName::remove() const {
  // Without a flag unlinkat refuses a folder, so a failure is tried again as an empty one.
  if (owned_ && ::unlinkat(folder_, path_.c_str(), 0) != 0)
    ::unlinkat(folder_, path_.c_str(), AT_REMOVEDIR);
}

void TemporaryName::removeAll(int signal) {
  for (const TemporaryName* name = newest_; name != nullptr; name = name->older_) name->remove();
  ::raise(signal);  // ends the process as the signal would have
}

}  // namespace prep
