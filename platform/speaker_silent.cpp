// The speaker of a build without a sound library: tones are silent and take their time
// in the caller's wait.
#include "platform/speaker.h"

namespace platform {

struct Speaker::Device {};

Speaker::Speaker(const char*) {}
Speaker::~Speaker() = default;
void Speaker::start(unsigned) {}
void Speaker::stop() {}
int Speaker::keepSounding() { return -1; }
bool Speaker::audible() const { return false; }

}  // namespace platform
