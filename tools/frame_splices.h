// What becomes of the stream of frames on its way from the sound card to the file. When the
// computer falls behind, the card's buffer overruns and a stretch of frames is lost; when
// the software plays out a buffer it has already delivered, a stretch comes twice. And the
// operator may stop the take before the tape is over, so that the file ends wherever the
// signal was.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace tapegen {

struct Splice {
  double at = 0;       // seconds into the recording as it was made
  double length = 0;   // milliseconds
  bool twice = false;  // played twice, or else lost
};

struct Splices {
  std::vector<Splice> splices;  // none may overlap another
  double stopAt = -1;           // seconds into the file where the take stops; below 0 for never
  bool present() const { return !splices.empty() || stopAt >= 0; }
};

// A stretch of the frames as they were made, [from, to).
struct Piece {
  std::size_t from, to;
  bool operator==(const Piece&) const = default;
};

// The frames of the file, as stretches of the `frames` frames made at `rate`. Throws
// `std::invalid_argument` for splices that overlap.
std::vector<Piece> splicePlan(const Splices& splices, std::size_t frames, double rate);

// The frames of a file from the frames as they are made, block after block.
class SplicedFrames {
 public:
  // `make(count, samples)` appends the next `count` frames as made to `samples`.
  using Maker = std::function<void(std::size_t, std::vector<double>&)>;
  SplicedFrames(std::vector<Piece> plan, std::size_t channels, Maker make);

  // The frames of the file.
  std::size_t frames() const { return frames_; }
  // Where the frame made as `made` lies in the file: its first copy, or for a frame lost the
  // first that follows it; the end of the file for one after the take stopped.
  std::size_t placeOf(std::size_t made) const;

  // Appends the next frames, at most `count`, to `samples`; returns how many (0 at the end).
  std::size_t next(std::size_t count, std::vector<double>& samples);

 private:
  std::vector<Piece> plan_;
  std::size_t channels_;
  Maker make_;
  std::size_t frames_ = 0;
  std::size_t piece_ = 0, into_ = 0;  // the next frame of the file: in which piece, how far
  // The frames made and not yet given up: those from `keptFrom_` to `madeTo_`.
  std::vector<double> kept_;
  std::size_t keptFrom_ = 0, madeTo_ = 0;
};

}  // namespace tapegen
