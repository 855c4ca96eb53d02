// The speaker through ALSA: a square wave written to the playback device in small
// stretches while the caller waits. The device is opened at the first tone; when it
// cannot be opened the speaker stays silent for the rest of the run.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/speaker.h"

namespace platform {
namespace {

constexpr unsigned kRate = 44100;
// The sound queued ahead of the device: short, so that a tone ends when it is stopped.
constexpr unsigned kLatencyUs = 40000;
constexpr std::int16_t kAmplitude = 6000;

// The library would write its complaints to standard error, through the console window.
void quiet(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

struct Speaker::Device {
  const char* name;
  snd_pcm_t* pcm = nullptr;
  bool tried = false;
  bool sounding = false;
  std::uint32_t phase = 0;
  std::uint32_t step = 0;  // phase advance per frame, a full period being 2^32
  std::array<std::int16_t, 512> frames{};

  void open() {
    tried = true;
    snd_lib_error_set_handler(quiet);
    if (snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      pcm = nullptr;
      return;
    }
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                           kLatencyUs) < 0)
      close();
  }

  void close() {
    if (pcm) snd_pcm_close(pcm);
    pcm = nullptr;
    sounding = false;
  }

  // Fills the device's queue with the tone as far as it has room.
  void fill() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
      while (room > 0) {
        const auto count = std::min<snd_pcm_sframes_t>(room, frames.size());
        for (snd_pcm_sframes_t i = 0; i < count; ++i, phase += step)
          frames[i] = phase < 0x80000000u ? kAmplitude : -kAmplitude;
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm, frames.data(), count);
        if (written < 0) {
          room = written;
          break;
        }
        room -= written;
      }
      if (room == 0 || room == -EAGAIN) return;
      // The device ran dry or was suspended: set it up again once, else give up the sound.
      if (snd_pcm_recover(pcm, static_cast<int>(room), 1) < 0) {
        close();
        return;
      }
    }
  }
};

Speaker::Speaker(const char* device) : device_(std::make_unique<Device>()) {
  device_->name = device;
}

Speaker::~Speaker() { device_->close(); }

void Speaker::start(unsigned frequency) {
  Device& d = *device_;
  if (!d.tried) d.open();
  if (!d.pcm) return;
  if (d.sounding) stop();
  d.phase = 0;
  d.step = static_cast<std::uint32_t>((static_cast<std::uint64_t>(frequency) << 32) / kRate);
  if (snd_pcm_prepare(d.pcm) < 0) return d.close();
  d.sounding = true;
  d.fill();
}

void Speaker::stop() {
  Device& d = *device_;
  if (!d.sounding) return;
  d.sounding = false;
  snd_pcm_drop(d.pcm);  // the queued rest of the tone is thrown away: it ends now
}

int Speaker::keepSounding() {
  Device& d = *device_;
  if (!d.sounding) return -1;
  d.fill();
  return d.sounding ? static_cast<int>(kLatencyUs / 4000) : -1;
}

bool Speaker::audible() const { return device_->sounding; }

}  // namespace platform
