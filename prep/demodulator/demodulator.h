// The second way to read a tape. The decoder of tarn measures from one extremum to the next,
// so one extremum misplaced in a dropout costs it a bit and shifts every later byte. The
// demodulator keeps a bit clock instead and decides each bit where the clock says it lies: a
// dropout costs at most its own bits, and says so.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "prep/demodulator/acquisition.h"
#include "prep/demodulator/reading.h"
#include "prep/recording/tape_analysis.h"
#include "prep/wave/breaks.h"
#include "prep/wave/signal_window.h"

namespace prep {

struct Demodulation {
  std::vector<Reading> files;
  // Tape signal with data in it that lies behind no leader and sync byte.
  std::vector<Stretch> unread;
};

// Reads the `length` samples of the signal once, from start to end. The leaders (at least one)
// are those the analysis saw, in order and in samples of the signal: runs of equal bytes in
// a file's data are among them. `breaks` are where the wave jumps (in samples, in order): it grows
// as the signal comes, and holds those of every sample that the window has reached. With more
// than one thread, the watch for splices follows the demodulator on a thread of its own.
Demodulation demodulate(SignalWindow& signal, std::int64_t length,
                        std::span<const PreparedLeader> leaders, TapeKind kind,
                        const std::vector<WaveBreak>& breaks = {}, int threads = 1);

}  // namespace prep
