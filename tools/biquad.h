// One second-order section of a recursive filter: a deck's response is made of them, and so
// is its undoing.
#pragma once

#include <complex>
#include <numbers>

namespace tapegen {

class Biquad {
 public:
  Biquad(double b0, double b1, double b2, double a1, double a2)
      : b0_(b0), b1_(b1), b2_(b2), a1_(a1), a2_(a2) {}

  // Made by the bilinear transform with the cutoff prewarped: the response is the analogue
  // Butterworth response on the warped frequency axis.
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

  // At a frequency given as a fraction of the sample rate.
  double gainAt(double frequency) const {
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * frequency);
    return std::abs((b0_ + b1_ * z + b2_ * z * z) / (1.0 + a1_ * z + a2_ * z * z));
  }

 private:
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

}  // namespace tapegen
