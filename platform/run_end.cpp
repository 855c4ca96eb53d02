#include "platform/run_end.h"

namespace platform {

// Out of line, so that the callers in the decoder's paths carry only a call.
void endRun() { throw RunEnd{}; }

}  // namespace platform
