// A file as the user gets it: its bytes as tarn writes them, and the places to doubt in them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "prep/search/setting_search.h"

namespace prep {

struct Suspect {
  Doubt doubt;
  std::int32_t position;    // in the prepared signal
  std::int32_t end;         // where the last of its bytes ends
  long byte;                // index of the first byte in doubt
  long bytes;               // how many are; none where bytes may be missing behind the last
  bool header = false;      // only header bytes, which are not written, are in doubt
  bool onward = false;      // every byte from the first to the file's end is in doubt
  std::uint32_t takes = 0;  // of several takes merged: those weak here, or that read otherwise
};

// Places in doubt next to each other (bytes that touch or overlap, for one reason or several)
// are one place for a person: one stretch of the recording to listen to.
struct Place {
  std::vector<std::size_t> suspects;  // of the file, in its order
  std::vector<Doubt> doubts;          // each reason once, in the order of the bytes
  std::int32_t position, end;         // in the prepared signal
  long byte, bytes;                   // as a suspect's
  bool onward;                        // every byte from the first on is in doubt
  bool header;                        // only header bytes are in doubt
};

// How one take, read alone, has a file of the merge.
struct TakeVerdict {
  bool found = false;
  bool clean = false;
};

struct RecoveredFile {
  // As tarn writes it with BINARY=1, or as `text` in text mode with the log on.
  RecoveredFile(const TapeFile& file, bool text);

  const TapeFile* onTape;
  bool text;  // written as a text, or byte for byte
  std::vector<std::uint8_t> bytes;
  // Of those, the bytes read off the tape, as tarn counts them: a line feed that text mode adds
  // is not counted.
  std::size_t decoded = 0;
  std::vector<Suspect> suspects;
  std::vector<Place> places;
  // The names under which this run writes it, if it does.
  std::string extracted, split;
  // What a person can do about it, once the findings are complete: the shell command that gives
  // exactly this file (none when this run has written it), and what to try when it is suspect.
  std::string command;
  std::vector<std::string> advice;
  std::vector<TakeVerdict> takes;  // where several takes were merged, in their order

  bool clean() const { return suspects.empty(); }
  bool has(Doubt doubt) const;
};

// Whether a file's bytes on the tape, behind the sync byte, are a text of the system's own:
// whole lines of its 7-bit letters and signs, each ended by a carriage return, and a header
// that is no text.
bool isText(std::span<const std::uint8_t> tapeBytes);

// "01.bin" for the first file (index 0) of `count`, or "01.txt": as many digits as the count
// has, and at least two, so that the names sort in the order of the tape.
std::string extractedName(std::size_t index, std::size_t count, bool text);
// Whether the name is one that extractedName gives.
bool looksExtracted(std::string_view name);
// The name of a file's own recording: the output's, with the number before its extension.
std::string splitName(const std::string& output, std::size_t index);

}  // namespace prep
