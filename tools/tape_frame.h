// What a file looks like on the tape, as bits: a leader, the sync byte, the header bytes
// and the file's own bytes, every byte sent with its most significant bit first.
#pragma once

#include <cstdint>
#include <vector>

namespace tapegen {

struct Frame {
  // Zero bits before the sync byte, for the reader to settle on the signal. Read in step,
  // or half a cell out of step (then as ones), a run of zeros holds no 0xE6, not even in
  // the bits where it runs into the sync byte.
  int leaderBits = 256;
  std::uint8_t sync = 0xE6;
  // Bytes between the sync byte and the file, which the reader drops.
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> payload;
};

// The bits of the frame in the order they are recorded, each 0 or 1.
std::vector<std::uint8_t> frameBits(const Frame& frame);

// A frame for `payload` with `headerBytes` zero bytes ahead of it.
Frame makeFrame(std::vector<std::uint8_t> payload, int headerBytes);

}  // namespace tapegen
