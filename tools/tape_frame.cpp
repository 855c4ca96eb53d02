/*
 * Lays a file out as recorded bits, one vector element per bit: the leader's zeros, then sync
 * byte, header and payload.
 */
#include "tools/tape_frame.h"

#include <utility>

namespace tapegen {

namespace {

// The shift runs from 7 down to 0, so 0xE6 goes in as 1, 1, 1, 0, 0, 1, 1, 0.
void appendByte(std::vector<std::uint8_t>& bits, std::uint8_t byte) {
  for (int bit = 7; bit >= 0; --bit) bits.push_back(static_cast<std::uint8_t>((byte >> bit) & 1));
}

}  // namespace

std::vector<std::uint8_t> frameBits(const Frame& frame) {
  // A negative count would turn into a huge size, so it means no leader.
  std::vector<std::uint8_t> bits(
      static_cast<std::size_t>(frame.leaderBits > 0 ? frame.leaderBits : 0), 0);
  appendByte(bits, frame.sync);
  for (const std::uint8_t byte : frame.header) appendByte(bits, byte);
  for (const std::uint8_t byte : frame.payload) appendByte(bits, byte);
  return bits;
}

Frame makeFrame(std::vector<std::uint8_t> payload, int headerBytes) {
  Frame frame;
  frame.header.assign(static_cast<std::size_t>(headerBytes > 0 ? headerBytes : 0), 0);
  frame.payload = std::move(payload);
  return frame;
}

}  // namespace tapegen
