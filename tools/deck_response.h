// The frequency response of a cassette deck: it passes neither the lowest nor the highest
// tones. Each edge of the band is a second-order Butterworth filter working forward in
// time, as the deck's circuits do, so it shifts the phase of the wave too: below the
// middle of the band the wave leads, above it lags. The bass may also fall as behind a
// single coupling capacitor: in the first order.
#pragma once

#include <optional>

#include "tools/biquad.h"

namespace tapegen {

struct DeckResponse {
  double highPass = 0;    // Hz where the bass has fallen by 3 dB; 0 for none
  double lowPass = 0;     // Hz where the treble has fallen by 3 dB; 0 for none
  int highPassOrder = 2;  // 1: the bass falls by 6 dB an octave; 2: by 12 dB
};

// The deck, sample after sample: the high-pass, then the low-pass. Cutoffs at or above
// half the rate are taken as none.
class DeckFilter {
 public:
  DeckFilter(const DeckResponse& response, double rate);

  double operator()(double x) {
    if (highPass_) x = (*highPass_)(x);
    if (lowPass_) x = (*lowPass_)(x);
    return x;
  }

 private:
  std::optional<Biquad> highPass_, lowPass_;
};

}  // namespace tapegen
