// The monotonic clock, read cheaply or precisely, and the wait for input on a descriptor
// that an interrupt breaks off.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds of the monotonic clock at the kernel's tick: read without a system call,
// so the keyboard poll can look at it often.
std::uint64_t coarseMs();
// Nanoseconds of the monotonic clock.
std::int64_t preciseNs();

enum class Woken { Input, Timeout, Interrupt };

// Waits until `fd` has input (none watched at -1) or `timeoutNs` has passed (no limit
// when negative). An interruptible wait also ends on an interrupt, even on one that came
// just before it: the signals are held back until the wait lets them in atomically.
Woken waitForInput(int fd, std::int64_t timeoutNs, bool interruptible);

}  // namespace platform
