// Speaker cues, the alert tone and the two melodies.
#pragma once

#include <cstdint>

struct Tone {
  std::uint16_t frequency;  // Hz; 0 is a rest
  std::uint16_t duration;   // ms; 0 ends a melody
};

using Melody = const Tone*;

extern const Tone syncMelody[];
extern const Tone closingMelody[];

// A cue: silent and instant while NOSOUND is set.
void cueTone(std::uint16_t frequency, std::uint16_t duration);
// Always sounds.
void alertTone(std::uint16_t frequency, std::uint16_t duration);
// Plays the notes up to the end mark; NOSOUND does not silence them.
void playMelody(Melody melody);
// The run stands still for `milliseconds`: a tone's length, a rest, a pause to read.
// Keys typed meanwhile are taken from the next poll on, one per poll.
void rest(unsigned milliseconds);
