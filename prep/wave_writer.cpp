/*
 * Writes an 8-bit WAVE file through a 64 KiB buffer. create() puts an empty header in the buffer
 * as a placeholder, and the write calls append samples behind it and count them. close() writes
 * the real header over the first 44 bytes, since the length is known only then.
 */
#include "prep/wave_writer.h"

#include <algorithm>
#include <cstring>

namespace prep {

namespace {

constexpr std::size_t kBufferBytes = 1 << 16;

void put32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

bool WaveWriter::create(const std::string& finalName, std::uint32_t rate) {
  rate_ = rate;
  samples_ = 0;
  buffer_.assign(kWaveHeaderBytes, 0);  // completed by close()
  buffer_.reserve(kBufferBytes);
  return file_.create(finalName);
}

void WaveWriter::write(std::span<const float> values, bool inverted) {
  samples_ += static_cast<std::int64_t>(values.size());
  while (!values.empty()) {
    const std::size_t start = buffer_.size();
    // Each append flushes a full buffer, so start is below kBufferBytes here: the subtraction
    // cannot wrap, and each round takes at least one value. The first block holds 44 header bytes
    // and 65492 samples.
    const std::size_t count = std::min(values.size(), kBufferBytes - start);
    buffer_.resize(start + count);
    std::uint8_t* to = buffer_.data() + start;
    const float sign = inverted ? -1.0f : 1.0f;
    for (std::size_t i = 0; i < count; ++i) to[i] = quantise(sign * values[i]);
    values = values.subspan(count);
    if (buffer_.size() >= kBufferBytes) flush();
  }
}

void WaveWriter::writeBytes(std::span<const std::uint8_t> samples) {
  // The block goes in whole, so the buffer may grow past kBufferBytes before it is flushed.
  buffer_.insert(buffer_.end(), samples.begin(), samples.end());
  if (buffer_.size() >= kBufferBytes) flush();
  samples_ += static_cast<std::int64_t>(samples.size());
}

void WaveWriter::flush() {
  file_.write(buffer_.data(), buffer_.size());
  buffer_.clear();
}

bool WaveWriter::close() {
  // After a short recording the placeholder is still in the buffer; it must go out before the real
  // header is written at offset 0.
  flush();
  std::uint8_t header[kWaveHeaderBytes];
  const auto data = static_cast<std::uint32_t>(samples_);
  std::memcpy(header, "RIFF", 4);
  put32(header + 4, 36 + data);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(header + 16, 16);
  put16(header + 20, 1);  // PCM
  put16(header + 22, 1);  // mono
  put32(header + 24, rate_);
  put32(header + 28, rate_);  // bytes per second
  put16(header + 32, 1);      // bytes per frame
  put16(header + 34, 8);      // bits per sample
  std::memcpy(header + 36, "data", 4);
  put32(header + 40, data);
  file_.writeAt(header, sizeof header, 0);
  return file_.close();
}

}  // namespace prep
