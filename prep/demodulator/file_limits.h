// Where a file on the tape begins and where it ends: every limit of it, each once, in half
// cells of the prepared signal (a bit is two of them), whichever way of reading the tape, the
// search or the judge asks. The demodulator counts them in bits of its clock, the decoder of a
// filtered wave in the bits it takes, the search and the judge in samples.
#pragma once

#include <cstddef>

namespace prep {

// A length along the tape, in half cells of the prepared signal.
struct HalfCells {
  double count;

  // In whole bits, as a bit clock or the decoder counts them.
  constexpr std::size_t bits() const { return static_cast<std::size_t>(count / 2.0); }
  // In samples of the prepared signal, at this half cell.
  constexpr double samples(double halfCell) const { return count * halfCell; }
};

constexpr HalfCells operator*(double times, HalfCells length) { return {times * length.count}; }

// Noise never gives this many steady bits in a row: they are tape.
inline constexpr HalfCells kTapeRun{32};
// Behind a last dropout a file may have fewer bits left: so many strong ones, this near.
inline constexpr HalfCells kLastRun{6}, kLastReach{128};
// The shortest gap that a computer leaves between two files. The clock is trusted to coast
// through a tenth of a second, and a longer break is a pause; no dropout lasts half a second;
// and behind nearly a second the signal is no longer the same file's.
inline constexpr HalfCells kLeastGap{24}, kCoast{192}, kLongestDropout{920}, kLongestPause{1600};
// A dropout this long into a run of equal bits may be the file's own, if a sync byte follows.
inline constexpr HalfCells kEqualRun{128};
// The wave may swing on for a bit behind a file's last, fainter than the tape; more, or a bit as
// loud as the tape, are a byte cut short.
inline constexpr HalfCells kStray{2};
// The deck and the equaliser ring for this long behind a loud bit.
inline constexpr HalfCells kRinging{6};
// The tape's level is taken over the first bits of a file; a faint copy behind it is told by
// so many bits at least.
inline constexpr HalfCells kLevelRun{512}, kCopyRun{512};
// A second of tape.
inline constexpr HalfCells kSecond{1838};
// Tape signal this close behind a file (three seconds), or before its leader, may be its own.
inline constexpr HalfCells kNearBehind = 3.0 * kSecond, kNearBefore{256};
// Inside a file, a run of equal bytes and then the sync byte are the file's own data, unless
// the bits broke off (a gap, or an alert) this close before the run: a file's data flows on
// cleanly, while the next file's leader follows the silence or the noise between two files.
inline constexpr HalfCells kBreakBeforeLeader{32};
// Readings whose sync bytes end this close are of one file.
inline constexpr HalfCells kSameSync{8};
// Less tape signal than this is what two readings differ by at a file's ends.
inline constexpr HalfCells kLeastUnread{48};
// A file whose last whole byte ends this close before the recording does may have lost bytes
// with it: a cut within a byte or two of a byte's end leaves nothing else to show.
inline constexpr HalfCells kNearTheEnd{64};
// A filtered wave's file, written out, from a little before its leader's first bit to its last
// bit's tail; the tail of the file before goes before the next leader's first bits, up to this.
inline constexpr HalfCells kBeforeLeader{0.5}, kLastBitsTail{2}, kTailIntoLeader{32};

}  // namespace prep
