// The operator's commands while decoding: ESC ends the run, Space switches debug mode,
// P the decoding log, S pauses, G jumps to a position.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The character of the key read by the latest poll, as typed, or 0.
extern std::int16_t lastKey;

// Whether the key's character names the jump command (g or G).
inline bool isJumpCommand(std::int16_t character) { return character == 'g' || character == 'G'; }

// Discards every key waiting; never waits.
void flushKeys();
// Takes at most one waiting key: echoes it, sounds the key cue and carries out its command.
// Runs before every candidate of the search, so the question whether a key is waiting is
// asked here, inline; the rest is in takeKey().
void takeKey();
inline void pollKeys() {
  lastKey = 0;
  platform::Platform& p = platform::current();
  if (p.keyMayBeWaiting() && p.keyWaiting()) takeKey();
}
// Asks for a position on standard input and resumes decoding there, in sync.
void gotoPosition();
