#include "console/keyboard_commands.h"

#include "app/settings.h"
#include "console/sound.h"
#include "decoder/decoder_state.h"
#include "output/assembler_state.h"
#include "platform/platform.h"
#include "platform/run_end.h"

std::int16_t lastKey = 0;
PollCountdown pollCountdown;

namespace {

// One look at the keyboard, which also sends the output on.
bool keyFound() {
  if (!pollCountdown.keySeen) {
    platform::Platform& p = platform::current();
    p.flushOutput();
    pollCountdown.keySeen = p.keyWaiting();
  }
  return pollCountdown.keySeen;
}

void switchFlag(std::int16_t& flag) { flag = flag == 0 ? 1 : 0; }

void pause() {
  platform::console("[STOP]");
  platform::current().readKey();
}

}  // namespace

void flushKeys() { platform::current().discardKeys(); }

std::uint32_t lookAhead(std::uint32_t untilLook, std::uint32_t questions) {
  while (untilLook <= questions && !keyFound()) untilLook += pollCountdown.questionsPerLook;
  return untilLook;
}

void lookAtKeyboard() {
  if (!keyFound()) {
    pollCountdown.untilLook = pollCountdown.questionsPerLook;
    return;
  }
  pollCountdown.keySeen = false;
  pollCountdown.untilLook = 1;  // keys typed ahead come one per poll
  takeKey();
}

void takeKey() {
  platform::Platform& p = platform::current();
  if (p.interrupted()) platform::endRun();  // Ctrl+C, a hang-up or a termination: as ESC does
  lastKey = static_cast<std::int16_t>(p.readKey() & 0xFF);
  platform::console("\r\n[KEY ");
  p.consoleByte(static_cast<std::uint8_t>(lastKey));
  platform::console("]");
  cueTone(2000, 200);
  switch (platform::asciiLower(lastKey)) {
    case platform::kEscCharacter:
      platform::endRun();
    case ' ':
      switchFlag(settings.DEBUG);
      platform::outLineEnd();
      cueTone(512, 512);
      rest(100);
      break;
    case 'p':
      switchFlag(settings.PRINT);
      cueTone(512, 512);
      platform::outLineEnd();
      rest(100);
      break;
    case 's':
      pause();
      break;
    case kJumpKey:
      gotoPosition();
      break;
    default:
      break;
  }
}

void gotoPosition() {
  platform::outLineEnd();
  platform::out("Введите адрес перехода после считаной единицы: ");
  std::int32_t position = 0;
  // An entry that is no number, or an input that has ended, leaves the position at 0.
  if (!platform::current().readInteger(position)) position = 0;
  if (platform::current().interrupted()) platform::endRun();  // interrupted at the prompt: no jump
  platform::outLineEnd();
  settings.SYNC = 1;
  bitCount = 0;
  lastTransition = position;  // the search reads on from there (decoder/extremum_search.h)
}
