#include "terminal/alert_tape.h"

#include <cstddef>

namespace {

// The bytes phase-encoded on a triangle wave with half a cell of 12 samples: the short
// interval (12) and the long one (24) lie on either side of the default bit length of
// 17. At `faultAtBit`, the second of two equal bits comes a long interval after the turn
// between them, where a short one belongs.
std::vector<std::uint8_t> recording(const std::vector<std::uint8_t>& bytes,
                                    std::size_t faultAtBit) {
  constexpr int kHalf = 12;
  std::vector<std::uint8_t> samples(6, 128);
  int level = 128;
  const auto rampTo = [&](int bit, int length) {
    const int target = bit != 0 ? 196 : 60;
    for (int i = 1; i <= length; ++i)
      samples.push_back(static_cast<std::uint8_t>(level + (target - level) * i / length));
    level = target;
  };
  int previous = -1;
  std::size_t index = 0;
  for (const std::uint8_t byte : bytes) {
    for (int b = 7; b >= 0; --b, ++index) {
      const int bit = (byte >> b) & 1;
      if (bit == previous) {
        rampTo(1 - bit, kHalf);  // the turn at the cell boundary
        rampTo(bit, index == faultAtBit ? 2 * kHalf : kHalf);
      } else {
        rampTo(bit, 2 * kHalf);
      }
      previous = bit;
    }
  }
  rampTo(1 - previous, kHalf);
  return samples;
}

std::uint8_t payloadByte(int i) { return static_cast<std::uint8_t>((i * 7 + 1) | 1); }

}  // namespace

std::vector<std::uint8_t> payload(int count) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < count; ++i) bytes.push_back(payloadByte(i));
  return bytes;
}

std::vector<std::uint8_t> alertTape(int bytesAfterAlert) {
  std::vector<std::uint8_t> frame(32, 0x00);
  frame.push_back(0xE6);
  frame.insert(frame.end(), 4, 0x00);
  const std::vector<std::uint8_t> before = payload(kBytesBeforeAlert);
  frame.insert(frame.end(), before.begin(), before.end());
  const std::size_t fault = frame.size() * 8 + 4;  // inside a zero byte: equal bits
  frame.push_back(0x00);
  const std::vector<std::uint8_t> after = payload(bytesAfterAlert);
  frame.insert(frame.end(), after.begin(), after.end());
  return recording(frame, fault);
}
