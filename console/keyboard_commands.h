// The operator's commands while decoding: ESC ends the run, Space switches debug mode,
// P the decoding log, S pauses, G jumps to a position.
#pragma once

#include <cstdint>

#include "platform/ascii.h"
#include "platform/platform.h"

// The character of the key read by the latest poll, as typed, or 0.
extern std::int16_t lastKey;

// The key of the jump command, in either case. Typed in lower case it also ends the running
// search, and the bit recovery goes on as after a 1 bit; in upper case the search goes on.
inline constexpr std::int16_t kJumpKey = 'g';

// Whether the key's character names the jump command (g or G).
inline bool isJumpCommand(std::int16_t character) {
  return platform::asciiLower(character) == kJumpKey;
}

// Discards every key waiting; never waits.
void flushKeys();

// The poll runs before every candidate of the search, and only a few samples lie between
// two candidates, while a look at the keyboard is a call into the platform (at a terminal
// a reading of the clock as well). So the poll looks at every `questionsPerLook`-th
// question and answers the others with a decrement, inline. After a look that found a
// key, and after a rest of the run (see rest()), the next question looks: keys typed
// ahead come one per poll.
inline constexpr std::uint32_t kQuestionsPerLook = 256;
struct PollCountdown {
  std::uint32_t questionsPerLook = kQuestionsPerLook;  // at least 1
  std::uint32_t untilLook = 1;                         // the first question looks
  bool keySeen = false;  // a look has found a key that the poll has not taken yet
};
extern PollCountdown pollCountdown;

// Sends the output on and, if a key is waiting, takes it (see takeKey).
void lookAtKeyboard();
// Takes one waiting key: echoes it, sounds the key cue and carries out its command.
void takeKey();
// Takes at most one waiting key; the character stays in lastKey until the next poll.
inline void pollKeys() {
  lastKey = 0;
  if (--pollCountdown.untilLook != 0) [[likely]]
    return;
  lookAtKeyboard();
}
// The search passes a stretch of candidates at once, `questions` of them, of which the
// `untilLook`-th looks. Makes the looks that fall into the stretch, and returns the number of
// the first question that is still to look. When that lies inside the stretch, a key is
// waiting, and the poll takes it at that question.
std::uint32_t lookAhead(std::uint32_t untilLook, std::uint32_t questions);
// Asks for a position on standard input and resumes decoding there, in sync: the position
// goes into lastTransition, and the search that polled moves the stream to it.
void gotoPosition();
