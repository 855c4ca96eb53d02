// A recording of a tape as a user makes one: the computer's wave goes onto a cassette,
// which runs unevenly and loses touch with the head now and then; a deck plays it through
// its frequency response and perhaps its gain control; a sound card adds hiss and hum,
// an offset, perhaps an inverted polarity, and records one or two channels. Every knob
// at its default leaves the wave as the computer wrote it, sampled in one channel.
//
// The sound is made at the recording's own rate and in floating point; a format rounds
// it only when a file is written (tools/sample_format.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/card_noise.h"
#include "tools/deck_response.h"
#include "tools/dropouts.h"
#include "tools/frame_splices.h"
#include "tools/gain_control.h"
#include "tools/print_through.h"
#include "tools/tape_play.h"
#include "tools/tape_signal.h"
#include "tools/tape_speed.h"

namespace tapegen {

// Where the sound card finds the tape.
enum class Layout {
  Mono,   // one channel
  Left,   // two channels, the tape on the left one
  Right,  // two channels, the tape on the right one
  Both,   // two channels, the tape on both
};

enum class OtherChannel {
  Silent,  // the channel without the tape holds nothing at all
  Noise,   // it holds the card's hiss and hum, as an open input does
};

struct Channels {
  Layout layout = Layout::Mono;
  OtherChannel other = OtherChannel::Silent;  // with the tape on one channel only
  // With the tape on both channels, the right one against the left: its level in dB, its
  // lag in samples (a head out of line), and whether it is inverted (a wire swapped).
  double rightGain = 0;
  int rightDelay = 0;
  bool rightInverted = false;
  // With the tape on both channels, both hold the same hiss, as they do when it comes from
  // the tape through a mono head: their sum is then no cleaner than either.
  bool sharedHiss = false;
};

struct Recording {
  double rate = 22050;  // samples per second
  // The computer's wave and what every recording has; its half-cell counts samples at
  // `rate` (tapeHalfCell gives a tape at its own speed).
  Tape tape;
  // Seconds of silence before the first file, between two files and after the last.
  double leadIn = 0, gap = 1, leadOut = 0;
  // The cassette: its wow and flutter, and its dropouts where the oxide is worn, which lie at
  // the same places on the tape in every play.
  SpeedVariation wow{0, 1}, flutter{0, 20};
  Dropouts dropouts;
  // Which play of the tape this is, from 1 (tools/tape_play.h), and where the head loses
  // contact in it: at places of each play's own.
  int take = 1;
  Dropouts contactDropouts;
  // The echoes of a tape long wound on its reel; with them the recording goes on until the
  // last echo is over.
  PrintThrough printThrough;
  // The deck.
  DeckResponse response;
  GainControl gainControl;
  // The sound card: hiss (its white part is `tape.noise`), hum, an offset of the middle in
  // sample steps (`tape.drift` lets it wander), the polarity, the input's clipping
  // (`tape.clip`) and the channels.
  double pinkNoise = 0, brownNoise = 0;
  Hum hum;
  double dcOffset = 0;
  bool inverted = false;
  Channels channels;
  // On the way to the file: frames lost or played twice, and a take stopped early.
  Splices splices;
};

struct Sound {
  double rate = 22050;
  int channels = 1;
  // The frames one after another, each with a sample of every channel, in sample steps
  // around the middle: full scale is 128 steps either way.
  std::vector<double> samples;
  // For every file and every bit of it, the frame nearest to the turn of the wave that
  // carries the bit, as the computer wrote it (the deck's filters move the turns a little);
  // the bits lost in a splice at the frame after it, those after the take stopped at the
  // end.
  std::vector<std::vector<std::int32_t>> bitSamples;
  // Where the tape lost touch with the head: the tape's dropouts and the play's, in order.
  std::vector<Dropout> dropouts;

  std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

// A recording being made, block after block, so that a long one needs little memory.
class Recorder {
 public:
  // A recording of a tape that holds `files`, the bits of each (0 or 1) in the order they
  // are recorded. Throws `std::invalid_argument` for splices that overlap.
  Recorder(const std::vector<std::vector<std::uint8_t>>& files, const Recording& recording);
  ~Recorder();

  int channels() const;
  std::size_t frames() const;
  const std::vector<std::vector<std::int32_t>>& bitSamples() const;
  const std::vector<Dropout>& dropouts() const;

  // Appends the next frames, at most `count`, to `samples`; returns how many (0 at the end).
  std::size_t next(std::size_t count, std::vector<double>& samples);

 private:
  struct Chain;
  struct Spliced;
  std::unique_ptr<Chain> chain_;
  std::unique_ptr<Spliced> spliced_;
};

// The whole recording at once.
Sound record(const std::vector<std::vector<std::uint8_t>>& files, const Recording& recording);

}  // namespace tapegen
