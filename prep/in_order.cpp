/*
 * Counts the cores in the process's affinity mask.
 */
#include "prep/in_order.h"

#include <sched.h>

namespace prep {

int usableCores() {
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) return CPU_COUNT(&cores);
  // The library may give 0 here, which is raised to 1.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace prep
