#include "decoder/bit_recovery.h"

#include "app/run.h"
#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "console/sound.h"
#include "decoder/extremum_search.h"
#include "decoder/sample_stream.h"
#include "output/byte_assembler.h"
#include "platform/platform.h"

namespace {

void trace(const char* text) {
  if (settings.DEBUG == 0) return;
  platform::out(text);
  platform::outLineEnd();
}

}  // namespace

void runBitRecovery() {
  BitState state = BitState::WaitZero;
  for (;;) state = stepBitRecovery(state);
}

BitState stepBitRecovery(BitState state) {
  switch (state) {
    case BitState::WaitZero:
      trace("\nЖдем нуль...");
      findMin();
      if (lastKey == 0x67) return BitState::AfterOne;
      if (longInterval) longPeriodAlert("Ошибка Длинный период при поиске начала Minimum");
      pushBit(0);
      return BitState::AfterZero;
    case BitState::AfterZero:
      findMax();
      if (lastKey == 0x67) return BitState::AfterOne;
      if (!longInterval) return BitState::WaitZero;
      pushBit(1);
      return BitState::AfterOne;
    case BitState::WaitOne:
      trace("\nЖдем единицу...");
      findMax();
      if (lastKey == 0x67) return BitState::AfterOne;
      if (longInterval) longPeriodAlert("Ошибка Длинный период при поиске начала Maximum");
      pushBit(1);
      return BitState::AfterOne;
    case BitState::AfterOne:
      findMin();
      if (lastKey == 0x67) return BitState::AfterOne;
      if (!longInterval) return BitState::WaitOne;
      pushBit(0);
      return BitState::AfterZero;
  }
  return state;
}

void longPeriodAlert(std::string_view message) {
  if (byteCount == 0) return;
  platform::console("\r\n");
  platform::console(message);
  platform::consolePrintf("\r\nПо адресу %x(H)", static_cast<unsigned>(sampleStream.tell()));
  alertTone(100, 300);
  platform::console(" Продолжить...");
  if (platform::current().readKey() == platform::kKeyEsc) finishRun();
  platform::console("\r\n");
}
