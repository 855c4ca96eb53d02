// The one door through which tapeprep runs tarn's core, whose state is program-wide: for as
// long as it lives, the core is as the program is loaded, with the settings of one trial and
// the silent platform; then everything is put back as it was.
#pragma once

#include <array>
#include <cstdint>

#include "app/settings.h"

namespace prep {

class CoreTrial {
 public:
  explicit CoreTrial(const Settings& trial);
  ~CoreTrial();
  CoreTrial(const CoreTrial&) = delete;
  CoreTrial& operator=(const CoreTrial&) = delete;

 private:
  Settings settings_;
  std::array<std::uint8_t, 256> table_;
};

// What tarn makes of a file's bytes with BINARY=1, or in text mode: how many header bytes it
// drops behind the sync byte, and what it writes for each byte.
struct CoreWriting {
  std::int32_t header;
  std::array<std::uint8_t, 256> table;
};
CoreWriting coreWriting(bool text);

}  // namespace prep
