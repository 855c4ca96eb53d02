/*
 * Turns payload bytes into what the robustness tests feed in, a framed signal rendered as a 22050
 * Hz wave, and into the text file they expect back.
 */
#include "robustness/robustness_test.h"

#include "tools/tape_frame.h"
#include "tools/tape_signal.h"
#include "tools/wave_file.h"

Bytes RobustnessTest::recording(const Bytes& payload, int headerBytes) {
  const tapegen::Signal signal = tapegen::renderSignal(
      tapegen::frameBits(tapegen::makeFrame(payload, headerBytes)), tapegen::Tape{});
  return tapegen::waveFile(signal.samples, 22050);
}

Bytes RobustnessTest::textLines(std::size_t count) {
  Bytes payload;
  for (std::size_t i = 0; payload.size() < count; ++i) {
    const std::string line = "LINE " + std::to_string(i) + "\r";
    payload.insert(payload.end(), line.begin(), line.end());
  }
  payload.resize(count);
  return payload;
}

Bytes RobustnessTest::textModeFile(const Bytes& payload) {
  Bytes file;
  for (const std::uint8_t byte : payload) {
    file.push_back(byte);
    if (byte == 0x0D) file.push_back(0x0A);
  }
  return file;
}
