#include "wave/wave_header.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "app/settings.h"
#include "decoder/sample_stream.h"
#include "platform/platform.h"
#include "platform/position.h"

std::uint8_t chunkId[5] = {};
std::int32_t chunkSize = 0;

namespace {

// The longest dump of one chunk body: the count is 16 bits wide.
constexpr std::uint32_t kLongestDump = 0xFFFF;

// What helps with a recording that the decoder cannot read as it is.
constexpr const char* kPrepareAdvice =
    " Подготовьте запись для декодера: tapeprep ЗАПИСЬ ВЫХОД.wav\r\n";

// The part of a format chunk's body that says how the samples are stored.
constexpr std::size_t kFormatFields = 16;

std::uint16_t le16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// The decoder takes every byte for one unsigned 8-bit mono sample: a recording stored in
// any other way is named, so that the operator knows why it will not read, and what helps.
void warnOfSampleFormat(const std::uint8_t (&format)[kFormatFields]) {
  const unsigned code = le16(format), channels = le16(format + 2), bits = le16(format + 14);
  if (code == 1 && channels == 1 && bits == 8) return;
  platform::consolePrintf(
      " Внимание: формат %u, каналов %u, бит %u: байты читаются как 8-битные моно-отсчеты\r\n",
      code, channels, bits);
  platform::console(kPrepareAdvice);
}

// The decoder reads any file as 8-bit mono samples: one that is no RIFF/WAVE recording at
// all (a compressed one, a text) is named, so that the operator knows why nothing decodes.
void warnOfNoWave() {
  platform::console(
      " Внимание: это не запись RIFF/WAVE: байты читаются как 8-битные моно-отсчеты\r\n");
  platform::console(kPrepareAdvice);
}

// Whether a read of the walk has met the end of the input. A read that takes exactly the
// last bytes has not; the next one has.
bool metEnd() { return sampleStream.failed(); }

// Moves on to `end`, the first byte after a chunk. An end beyond the last byte of the input
// is taken as the end of the input, so that the next read meets the end there and the
// position is the input's length. Never moves back, so the walk always advances.
void skipTo(std::int64_t end) {
  const std::int64_t here = sampleStream.tell();
  const std::int64_t target = std::max(here, std::min<std::int64_t>(end, sampleStream.length()));
  if (target != here) sampleStream.seek(static_cast<std::int32_t>(target));
}

}  // namespace

bool readChunkId() {
  const bool whole = sampleStream.readBlock(chunkId, 4) == 4;
  chunkId[4] = 0;
  // The id is text up to its first zero byte, right-aligned in four columns.
  const std::size_t length = std::strlen(reinterpret_cast<const char*>(chunkId));
  platform::console("BLOCK '");
  platform::console(std::string_view("    ", 4 - length));
  for (std::size_t i = 0; i < length; ++i) platform::current().consoleByte(chunkId[i]);
  platform::console("':\r\n");
  return whole;
}

void readChunkSize() {
  // The bytes that the input cannot deliver keep their old values.
  auto raw = static_cast<std::uint32_t>(chunkSize);
  std::uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(raw >> (8 * i));
  sampleStream.readBlock(bytes, 4);
  raw = 0;
  for (int i = 0; i < 4; ++i) raw |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  chunkSize = static_cast<std::int32_t>(raw);
  platform::consolePrintf(" SIZE: %ld\r\n", static_cast<long>(chunkSize));
}

void readChunkHeader() {
  readChunkId();
  readChunkSize();
}

std::uint16_t dumpChunkBody(std::uint16_t count, std::span<std::uint8_t> head) {
  platform::console(" DATA: ");
  std::uint16_t shown = 0;
  while (shown < count) {
    const int byte = sampleStream.readByte();
    if (byte < 0) break;
    platform::consolePrintf("%02X ", static_cast<unsigned>(byte));
    if (shown < head.size()) head[shown] = static_cast<std::uint8_t>(byte);
    ++shown;
    if (platform::current().keyWaiting()) break;
  }
  platform::console("\r\n");
  return shown;
}

void readWaveHeader() {
  platform::Platform& p = platform::current();
  platform::console("---------------- DECODE WAVE-FORMAT ---------------\r\n");
  // A read that meets the end of the input ends the walk: beyond it the walk could only
  // repeat the last header.
  bool riffWave = readChunkId() && std::memcmp(chunkId, "RIFF", 4) == 0;
  readChunkSize();
  // The form id, which has no size.
  riffWave = !metEnd() && readChunkId() && std::memcmp(chunkId, "WAVE", 4) == 0 && riffWave;
  if (!metEnd()) readChunkHeader();  // the first chunk, never taken for the data chunk
  std::uint8_t format[kFormatFields];
  std::uint8_t body[kFormatFields];
  bool formatSeen = false;
  while (!metEnd()) {
    const std::int64_t bodyStart = sampleStream.tell();
    const auto size = static_cast<std::uint32_t>(chunkSize);
    const auto count = static_cast<std::uint16_t>(std::min(size, kLongestDump));
    const bool isFormat = std::memcmp(chunkId, "fmt ", 4) == 0;
    const std::uint16_t shown = dumpChunkBody(count, body);
    const bool shownInFull = shown == count;
    if (isFormat && shown >= kFormatFields) {
      std::memcpy(format, body, kFormatFields);  // the last format chunk counts
      formatSeen = true;
    }
    if (metEnd()) break;
    // The next header follows the body and, after a body of odd size, its pad byte; a dump
    // that the operator cut short leaves the next header to be read where it stopped.
    if (shownInFull) skipTo(bodyStart + size + (size & 1));
    readChunkHeader();
    if (metEnd() || std::memcmp(chunkId, "data", 4) == 0) break;
    if (p.keyWaiting()) {
      p.readKey();  // the operator's key stops the walk and is used up by it
      break;
    }
  }
  settings.BEG = wrappingAdd(sampleStream.tell(), settings.OFF);
  platform::consolePrintf("Starting Position = %lX\r\n",
                          static_cast<unsigned long>(static_cast<std::uint32_t>(settings.BEG)));
  if (!riffWave)
    warnOfNoWave();
  else if (formatSeen)
    warnOfSampleFormat(format);
  platform::console("------------------ ANALIZING DATA -----------------\r\n");
}
