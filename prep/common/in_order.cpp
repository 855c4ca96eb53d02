#include "prep/common/in_order.h"

#include <sched.h>
#include <sys/mman.h>

namespace prep {

int usableCores() {
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return CPU_COUNT(&cores);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Address space and commit charge, which is where a limit on memory (ulimit -v, or a system
// that does not overcommit) refuses an allocation. The pages are not touched: where memory is
// overcommitted, the kernel ends a process that runs out of it with a signal that no program
// can answer, whatever it holds in reserve.
bool MemoryReserve::take() {
  if (held()) return true;
  void* const at =
      ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at != MAP_FAILED) at_ = at;
  return held();
}

void MemoryReserve::release() {
  if (held()) ::munmap(std::exchange(at_, nullptr), bytes_);
}

}  // namespace prep
