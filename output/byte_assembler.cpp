#include "output/byte_assembler.h"

#include "app/settings.h"
#include "console/sound.h"
#include "decoder/decoder_state.h"
#include "output/output_file.h"
#include "output/translation_table.h"
#include "platform/platform.h"

std::uint8_t shiftRegister = 0;
std::int16_t bitCount = 0;
std::int32_t byteCount = 0;

namespace {

// A line of the decoding log begins with a sample position (or, at the sync byte in
// binary mode, the byte count) right-aligned in ten columns.
void startLogLine(std::int32_t head) {
  platform::consolePrintf("\r\n%10ld:   ", static_cast<long>(head));
}

void traceBit(std::int16_t bit) {
  platform::outPrintf("<><><><><><> ЗАПИСЬ %d <><><><>", bit);
  platform::outLineEnd();
  platform::outLineEnd();
}

void traceByte(std::uint8_t byte) {
  platform::outLineEnd();
  platform::out("<><><><><><><> СИМВОЛ ");
  platform::current().outGlyph(byte);
  platform::outPrintf(" = %x", byte);
  platform::outLineEnd();
  platform::outLineEnd();
}

void syncFound() {
  if (settings.PRINT != 0) {
    if (settings.NOMUSIC == 0) playMelody(syncMelody);
    startLogLine(settings.BINARY != 0 ? byteCount : candidatePos);
  }
  settings.SYNC = 1;
  bitCount = 0;
}

}  // namespace

void pushBitInFull(std::int16_t bit) {
  if (settings.DEBUG != 0) traceBit(bit);
  shiftRegister = static_cast<std::uint8_t>((shiftRegister << 1) + bit);
  if (settings.SYNC == 0) {
    if (shiftRegister == settings.SYNXRO) syncFound();
    return;
  }
  bitCount = static_cast<std::int16_t>((bitCount + 1) % 8);
  if (bitCount == 0) takeByte();
}

void takeByte() {
  if (settings.SKIP != 0) {
    settings.SKIP = static_cast<std::int16_t>(settings.SKIP - 1);
    return;
  }
  shiftRegister = TranslationTable[shiftRegister];
  if (settings.DEBUG != 0) traceByte(shiftRegister);
  outputFile.writeByte(shiftRegister);
  ++byteCount;
  if (settings.PRINT == 0) return;
  if (settings.BINARY != 0) {
    platform::consolePrintf("%02X ", shiftRegister);
    if (byteCount % 16 == 0) startLogLine(candidatePos);
    return;
  }
  platform::current().consoleByte(shiftRegister);
  if (shiftRegister == 0x0D) {
    // While the log is on, each text line ends as CR LF in the file and begins a log line.
    outputFile.writeByte(0x0A);
    startLogLine(candidatePos);
  }
}
