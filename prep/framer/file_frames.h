// Where each file lies on the tape, found once, from the demodulator's reading of the signal:
// it follows the signal to the end of each file (a gap, a fade, the next leader, the end of the
// recording), which the decoder of a filtered wave does not know. A filtered wave's files are
// ended at these frames; its own finder serves only for the files the demodulator did not find.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "prep/demodulator/reading.h"

namespace prep {

// A file as the demodulator framed it, in samples of the prepared signal.
struct FileFrame {
  std::int32_t leaderStart = 0;  // its leader's first bit
  std::int32_t syncEnd = 0;      // its sync byte's last bit
  std::int32_t end = 0;          // the last bit of its last whole byte
  std::int32_t bytes = 0;        // whole bytes from the sync byte to there
  FileEnd ending = FileEnd::Plain;
  bool echoBehind = false;  // a faint copy of its own signal follows, which is not the file's
};

std::vector<FileFrame> framesOf(std::span<const Reading> demodulated);

// The frame of the file whose sync byte ends where this reading's does, if there is one.
const FileFrame* frameOf(const Reading& reading, std::span<const FileFrame> frames,
                         double halfCell);

// Ends a filtered wave's files at their frames. Where the noise behind a file is not muted,
// the decoder stumbles on through it; nor does it know print-through behind a file from more
// of it. A reading that ran on without a flaw keeps its bytes, unless an echo follows the file:
// the demodulator may have heard the end too soon.
void endAtTheFrames(std::vector<Reading>& filtered, std::span<const FileFrame> frames,
                    double halfCell);

}  // namespace prep
