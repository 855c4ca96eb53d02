// The sound of a tape: bits as a phase-encoded wave, sampled as unsigned 8-bit values.
//
// Every bit cell is two half-cells long. A 0 is carried by a minimum of the wave, a 1 by
// a maximum, at the middle of its cell. Two different neighbouring bits lie one long
// interval (two half-cells) apart; between two equal bits the wave turns once more, at
// the cell boundary, so that they lie two short intervals (one half-cell each) apart.
// Between two turning points the wave follows half a cosine from one level to the other;
// a computer that writes edges holds each level instead and switches halfway between, or
// at the turning points themselves.
//
// The knobs here are what every recording varies in: the speed of the tape (the
// half-cell length), timing jitter, the level, hiss, a wandering DC offset and an
// overdriven input. What a cassette, a deck and a sound card add besides is described by
// a `Recording` (tools/recording.h), of which a `Tape` is the first part.
#pragma once

#include <cstdint>
#include <vector>

namespace tapegen {

struct Tape {
  double halfCell = 12.0;  // samples per half-cell; a bit cell is twice as long
  // Each turning point moves by up to this many samples either way (at most 0.45 of a
  // half-cell: no two turns may change places).
  double jitter = 0.0;
  double amplitude = 100.0;     // peak distance of the wave from the middle level, in sample steps
  double noise = 0.0;           // standard deviation of the (white) hiss, in sample steps
  double drift = 0.0;           // peak wander of the middle level, in sample steps
  double driftPeriod = 5000.0;  // samples for one full wander of the middle level
  double clip = 0.0;            // the input cuts the wave this far from the middle; 0 for never
  std::uint64_t seed = 1;       // the same seed gives the same recording
  // The computer wrote edges rather than smooth waves: a square wave that holds the level
  // of each turn from halfway since the turn before to halfway to the turn after.
  bool edges = false;
  // A square wave (whatever `edges` says) that switches at the turns themselves, as a
  // computer's output port does: it rises at a maximum and falls at a minimum.
  bool edgesAtTurns = false;

  bool square() const { return edges || edgesAtTurns; }
};

// The half-cell, in samples at `rate`, of a tape written at the system's own speed: 12
// samples at 22050 Hz.
double tapeHalfCell(double rate);

struct Signal {
  std::vector<std::uint8_t> samples;
  // For every bit, the sample nearest to the turning point that carries it.
  std::vector<std::int32_t> bitSamples;
};

// The wave that carries `bits` (each 0 or 1). It begins at the middle level a quarter
// cell ahead of the first bit and ends with one more turn after the last, so that the
// last bit's turning point is followed by a falling or rising slope.
Signal renderSignal(const std::vector<std::uint8_t>& bits, const Tape& tape);

}  // namespace tapegen
