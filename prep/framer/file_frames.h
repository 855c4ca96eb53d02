// Where each file lies on the tape, found once, from the demodulator's reading of the signal:
// it follows the signal to the end of each file (a gap, a fade, the next leader, the end of the
// recording), which the decoder of a filtered wave does not know. A filtered wave's files are
// ended at these frames; its own finder serves only for the files the demodulator did not find.
// The files of the tape are decided here, once, for every way of reading it: the search only
// ranks the readings of each.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "prep/demodulator/reading.h"
#include "prep/framer/tape_file.h"
#include "prep/wave/setting.h"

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

// A filtered wave's reading of a file, and the setting that made the wave.
struct FilteredReading {
  const Setting* setting = nullptr;
  const Reading* reading = nullptr;
};

// A file of the tape with every reading of it: the demodulator's, where it framed the file, and
// each filtered wave's, in the order they were given.
struct FramedFile {
  const Reading* demodulated = nullptr;
  std::vector<FilteredReading> filtered = {};
  // What the frames around it say: the demodulator framed a file inside this one (it took a
  // sync byte in the data for a file's, and a filtered wave read on cleanly from the file's
  // own), or this one may be the rest of the file before it, or have its rest behind it.
  std::vector<Flaw> doubts = {};
};

// The files of the tape, in its order. Each of the demodulator's files is one, with the filtered
// readings whose sync bytes end where its own does (already ended at its frame). A file that
// only filtered waves read is one where no frame covers it and no file before it reaches: in a
// file, its leader included, the decoder of a filtered wave finds "files" at the dropouts.
std::vector<FramedFile> filesOfTheTape(std::span<const Reading> demodulated,
                                       std::span<const FilteredReading> filtered, double halfCell);

// What is left of the stretches of tape signal outside the files and the print-through, in
// stretches no shorter than two readings differ by at a file's ends.
std::vector<Stretch> outside(const std::vector<Stretch>& stretches, const Tape& tape,
                             double halfCell);

// Tape signal with data in it close before a file's leader, or close behind its last byte, that
// is in no file may be bytes of it: that end is open.
void doubtTheEnds(Tape& tape, double halfCell);

}  // namespace prep
