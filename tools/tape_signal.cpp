/*
 * Renders bits through the whole recording chain with all but the tape at its defaults, so in one
 * channel, and rounds the result to 8-bit codes.
 */
#include "tools/tape_signal.h"

#include "tools/recording.h"
#include "tools/sample_format.h"

namespace tapegen {

// In proportion to the rate: 44100 Hz gives 24 samples.
double tapeHalfCell(double rate) { return 12.0 * rate / 22050.0; }

Signal renderSignal(const std::vector<std::uint8_t>& bits, const Tape& tape) {
  Signal signal;
  if (bits.empty()) return signal;
  Recording recording;
  recording.tape = tape;
  Sound sound = record({bits}, recording);
  signal.samples.reserve(sound.samples.size());
  for (const double steps : sound.samples)
    signal.samples.push_back(static_cast<std::uint8_t>(integerSample(steps, Encoding::Unsigned8)));
  // One file went in, so the first list is the only one.
  signal.bitSamples = std::move(sound.bitSamples.front());
  return signal;
}

}  // namespace tapegen
