// The ways a recording can be prepared, and the steps a user may leave out.
#pragma once

namespace prep {

struct Setting {
  enum class Way {
    Filtered,     // the recorded wave itself, filtered and levelled
    Regenerated,  // a clean wave, written anew from the demodulator's bits
  } way = Way::Filtered;
  // Of the filtered wave:
  double bandTop = 0.0;  // the band's top in lowest fundamentals
  double undoHz = 0.0;   // the corner of a deck's high-pass that is undone; 0 for none
  bool inverted = false;

  bool regenerated() const { return way == Way::Regenerated; }
  bool operator==(const Setting&) const = default;
};

inline constexpr Setting kRegenerated{Setting::Way::Regenerated};

struct Steps {
  bool dc = true;
  bool polarity = true;
  bool resample = true;
  bool bandLimit = true;
  bool envelope = true;
  bool undo = true;
  bool mute = true;
  bool regenerate = true;

  // Who leaves out a step of the filtered wave wants to see that wave. The demodulator then
  // only judges it.
  bool mayRegenerate() const {
    return regenerate && dc && polarity && bandLimit && envelope && undo && mute;
  }
};

}  // namespace prep
