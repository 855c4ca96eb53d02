#include "tools/wave_file.h"

#include <cstring>

namespace tapegen {

namespace {

constexpr std::size_t kHeaderSize = 44;

class HeaderWriter {
 public:
  explicit HeaderWriter(std::uint8_t* at) : at_(at) {}
  void id(const char (&text)[5]) {
    std::memcpy(at_, text, 4);
    at_ += 4;
  }
  void u16(std::uint16_t value) { little(value, 2); }
  void u32(std::uint32_t value) { little(value, 4); }

 private:
  void little(std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *at_++ = static_cast<std::uint8_t>(value >> (8 * i));
  }
  std::uint8_t* at_;
};

}  // namespace

std::vector<std::uint8_t> waveHeader(std::uint32_t sampleCount, std::uint32_t sampleRate) {
  const std::uint32_t pad = sampleCount & 1;  // a chunk of odd size is followed by a pad byte
  std::vector<std::uint8_t> file(kHeaderSize);
  HeaderWriter header(file.data());
  header.id("RIFF");
  header.u32(36 + sampleCount + pad);
  header.id("WAVE");
  header.id("fmt ");
  header.u32(16);
  header.u16(1);           // PCM
  header.u16(1);           // mono
  header.u32(sampleRate);  // samples per second
  header.u32(sampleRate);  // bytes per second: one byte per sample
  header.u16(1);           // bytes per sample frame
  header.u16(8);           // bits per sample
  header.id("data");
  header.u32(sampleCount);
  return file;
}

std::vector<std::uint8_t> waveFile(const std::vector<std::uint8_t>& samples,
                                   std::uint32_t sampleRate) {
  const auto dataSize = static_cast<std::uint32_t>(samples.size());
  std::vector<std::uint8_t> file = waveHeader(dataSize, sampleRate);
  file.insert(file.end(), samples.begin(), samples.end());
  if (dataSize & 1) file.push_back(0x80);
  return file;
}

}  // namespace tapegen
