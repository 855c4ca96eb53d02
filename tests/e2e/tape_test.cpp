/*
 * Builds the recordings the end-to-end tests decode and the results they expect. A frame becomes
 * bits, then samples, then a wave file; the signal returned from that rendering lets log positions
 * be computed rather than hard-coded. Fixed seeds make the random payloads repeatable.
 */
#include "e2e/tape_test.h"

#include <cstdio>
#include <random>

#include "tools/wave_file.h"

namespace e2e {

tapegen::Signal TapeTest::record(const tapegen::Frame& frame, const tapegen::Tape& tape,
                                 const std::string& name) {
  tapegen::Signal signal = tapegen::renderSignal(tapegen::frameBits(frame), tape);
  writeFile(name, tapegen::waveFile(signal.samples, 22050));
  return signal;
}

std::int32_t TapeTest::endOf(const tapegen::Frame& frame, const tapegen::Signal& signal,
                             long byte) {
  // The sync byte precedes the header and payload: with a 3-byte header, payload byte 0 has 4
  // bytes before it, so its last bit is leaderBits + 39.
  const long bytesBefore = byte < 0 ? 0 : 1 + static_cast<long>(frame.header.size()) + byte;
  const auto bit = static_cast<std::size_t>(frame.leaderBits + 8 * bytesBefore + 7);
  // Samples are one byte each, so a sample index plus the header size is a file offset; at()
  // throws if the frame has no such bit.
  return kWaveHeader + signal.bitSamples.at(bit);
}

std::vector<std::string> TapeTest::words(const std::vector<std::string>& more) const {
  std::vector<std::string> all = {"IN=" + path("tape.wav"), "OUT=" + path("out.bin"), "NOMUSIC"};
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

std::string logHead(std::int32_t position) {
  char head[32];
  std::snprintf(head, sizeof head, "\r\n%10d:   ", static_cast<int>(position));
  return head;
}

Bytes withLineFeeds(const Bytes& text) {
  Bytes file;
  for (const std::uint8_t byte : text) {
    file.push_back(byte);
    if (byte == 0x0D) file.push_back(0x0A);
  }
  return file;
}

std::string countLine(long bytes) { return "Декодировано " + std::to_string(bytes) + " байтов\n"; }

Bytes randomText(std::size_t count, const Bytes& alphabet, unsigned seed) {
  std::mt19937 random(seed);
  Bytes text;
  std::size_t column = 0;
  while (text.size() < count) {
    // Carriage returns count towards `count`, and the last line may lack one; at column 60 no
    // random number is drawn.
    if (column == 60 || random() % 50 == 0) {
      text.push_back(0x0D);
      column = 0;
    } else {
      text.push_back(alphabet[random() % alphabet.size()]);
      ++column;
    }
  }
  return text;
}

Bytes randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

}  // namespace e2e
