// The frequency response of a cassette deck: it passes neither the lowest nor the highest
// tones. Each edge of the band is a second-order Butterworth filter working forward in
// time, as the deck's circuits do, so it shifts the phase of the wave too: below the
// middle of the band the wave leads, above it lags. The bass may also fall as behind a
// single coupling capacitor: in the first order.
#pragma once

#include <optional>

namespace tapegen {

struct DeckResponse {
  double highPass = 0;    // Hz where the bass has fallen by 3 dB; 0 for none
  double lowPass = 0;     // Hz where the treble has fallen by 3 dB; 0 for none
  int highPassOrder = 2;  // 1: the bass falls by 6 dB an octave; 2: by 12 dB
};

// One second-order section, made by the bilinear transform with its cutoff prewarped: its
// response is the analogue Butterworth response on the warped frequency axis.
class Biquad {
 public:
  static Biquad lowPass(double cutoff, double rate);
  static Biquad highPass(double cutoff, double rate);
  static Biquad firstOrderHighPass(double cutoff, double rate);

  double operator()(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  Biquad(double b0, double b1, double b2, double a1, double a2)
      : b0_(b0), b1_(b1), b2_(b2), a1_(a1), a2_(a2) {}

  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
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
