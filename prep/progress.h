// A progress bar on standard error, for a person waiting on a long recording: drawn only
// when standard error is a terminal and the work is long, redrawn a few times a second,
// and wiped at the end.
#pragma once

#include <chrono>
#include <string>

namespace prep {

class Progress {
 public:
  // `shown`: whether the bar is drawn at all.
  explicit Progress(bool shown);
  ~Progress();
  // A pass of `total` units of work begins; the bar shows how far it has come.
  void startPass(std::string step, double total);
  void advance(double units);
  // Wipes the bar, so the report that follows starts on a clean line.
  void finish();

 private:
  void draw();

  double total_ = 0.0, done_ = 0.0;
  bool shown_, drawn_ = false;
  std::string step_;
  std::chrono::steady_clock::time_point last_;
};

// Whether standard error is a terminal.
bool errorIsTerminal();

}  // namespace prep
