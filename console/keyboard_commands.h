// The operator's commands while decoding: ESC ends the run, Space switches debug mode,
// P the decoding log, S pauses, G jumps to a position.
#pragma once

#include <cstdint>

// The character of the key read by the latest poll, as typed, or 0.
extern std::int16_t lastKey;

// Whether the key's character names the jump command (g or G).
inline bool isJumpCommand(std::int16_t character) { return character == 'g' || character == 'G'; }

// Discards every key waiting; never waits.
void flushKeys();
// Takes at most one waiting key: echoes it, sounds the key cue and carries out its command.
void pollKeys();
// Asks for a position on standard input and resumes decoding there, in sync.
void gotoPosition();
