/*
 * Reads the monotonic clock in two resolutions and waits on a descriptor with ppoll, whose signal
 * mask lets a noted signal end the wait without being missed.
 */
#include "platform/waits.h"

#include <poll.h>
#include <signal.h>

#include <ctime>

#include "platform/signals.h"

namespace platform {

std::uint64_t coarseMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

std::int64_t preciseNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

Woken waitFor(int fd, short events, std::int64_t timeoutNs, bool interruptible) {
  pollfd watched{fd, events, 0};
  timespec limit{static_cast<time_t>(timeoutNs / 1000000000),
                 static_cast<long>(timeoutNs % 1000000000)};
  sigset_t previous;
  if (interruptible) {
    // A signal arriving after the test of signalArrived stays pending until ppoll swaps in the
    // previous mask, and then breaks the wait. Unblocked, it could slip in between the test and
    // the wait and leave the caller waiting.
    const sigset_t held = notedSignals();
    ::pthread_sigmask(SIG_BLOCK, &held, &previous);
    if (signalArrived != 0) {
      ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      return Woken::Signal;
    }
  }
  const int ready = ::ppoll(fd >= 0 ? &watched : nullptr, fd >= 0 ? 1 : 0,
                            timeoutNs >= 0 ? &limit : nullptr, interruptible ? &previous : nullptr);
  if (interruptible) ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // A ready descriptor is reported ahead of a signal.
  if (ready > 0) return Woken::Ready;
  if (interruptible && signalArrived != 0) return Woken::Signal;
  return Woken::Timeout;
}

}  // namespace platform
