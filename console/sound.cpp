/*
 * Sounds a tone by starting it, waiting and stopping it, so the caller is blocked for the tone's
 * length. The waits go through rest, which ties sound to the keyboard poll.
 */
#include "console/sound.h"

#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "platform/platform.h"

const Tone syncMelody[] = {{0, 200},   {400, 100}, {480, 100}, {560, 100}, {560, 100},
                           {400, 100}, {500, 100}, {560, 100}, {350, 100}, {600, 100},
                           {460, 100}, {570, 100}, {700, 100}, {500, 200}, {0, 0}};

const Tone closingMelody[] = {{0, 200},    {1000, 100}, {900, 100},  {800, 100},  {1000, 100},
                              {2000, 100}, {800, 100},  {2000, 100}, {800, 100},  {1000, 100},
                              {900, 100},  {800, 100},  {1000, 100}, {2000, 100}, {0, 0}};

void cueTone(std::uint16_t frequency, std::uint16_t duration) {
  if (settings.NOSOUND != 0) return;
  alertTone(frequency, duration);
}

void alertTone(std::uint16_t frequency, std::uint16_t duration) {
  platform::Platform& p = platform::current();
  p.startTone(frequency);
  rest(duration);
  p.stopTone();
}

void playMelody(Melody melody) {
  // Duration, not frequency, marks the end: the opening {0, 200} is a 200 ms silence.
  for (const Tone* note = melody; note->duration != 0; ++note) {
    if (note->frequency == 0)
      rest(note->duration);
    else
      alertTone(note->frequency, note->duration);
  }
}

void rest(unsigned milliseconds) {
  platform::current().waitMs(milliseconds);
  // The next pollKeys decrements this to 0 and looks at once, instead of finishing the old
  // countdown.
  pollCountdown.untilLook = 1;
}
