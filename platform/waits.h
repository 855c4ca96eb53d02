// The monotonic clock, read cheaply or precisely, and the wait for a descriptor that a
// signal breaks off.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of the monotonic clock at the kernel's tick: read without a system call,
// so the keyboard poll can look at it often.
std::uint64_t coarseMs();
// Nanoseconds of the monotonic clock.
std::int64_t preciseNs();

enum class Woken { Ready, Timeout, Signal };

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT; no descriptor is watched at -1)
// or `timeoutNs` has passed (no limit when negative). An interruptible wait also ends when
// a noted signal arrives, even one that came just before it: the signals are held back
// until the wait lets them in atomically. A descriptor in error or hung up is ready: the
// read or write that follows tells what became of it.
Woken waitFor(int fd, short events, std::int64_t timeoutNs, bool interruptible);

}  // namespace platform
