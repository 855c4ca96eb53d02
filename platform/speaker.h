// The speaker: a square wave at a given frequency from start until stop.
//
// Where the build has ALSA and a playback device opens (at the first tone, not before),
// the tone is heard; otherwise the speaker is silent. Either way the caller's wait gives
// a tone its length: the speaker only keeps the device fed while the wait runs.
#pragma once

#include <memory>

namespace platform {

class Speaker {
 public:
  // `device` names the playback device; the default is the one the system's sound set-up
  // chooses.
  explicit Speaker(const char* device = "default");
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  void start(unsigned frequency);
  void stop();
  // Hands the device the next stretch of the tone. While a tone sounds it must be called
  // again within the returned number of milliseconds; -1 when nothing sounds.
  int keepSounding();
  // A tone is sounding on a device.
  bool audible() const;

 private:
  struct Device;
  std::unique_ptr<Device> device_;
};

}  // namespace platform
