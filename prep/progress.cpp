/*
 * Draws a one-line bar on standard error, each time over the last by a carriage return. A pass
 * starts with a draw at once, further work redraws it at most every 100 ms, and finishing blanks
 * the line. The destructor finishes too, so the bar is wiped even when an exception unwinds past
 * its owner.
 */
#include "prep/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace prep {

namespace {
constexpr int kWidth = 40;
constexpr auto kRedraw = std::chrono::milliseconds(100);
}  // namespace

bool errorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

Progress::Progress(bool shown) : shown_(shown) {}

void Progress::startPass(std::string step, double total) {
  step_ = std::move(step);
  total_ = total;
  done_ = 0.0;
  if (shown_ && total_ > 0) draw();
}

Progress::~Progress() { finish(); }

void Progress::advance(double units) {
  done_ += units;
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < kRedraw) return;
  last_ = now;
  draw();
}

void Progress::draw() {
  // Held to 0 to 1, so that work beyond the total shows as 100% and the bar keeps its width.
  const double part = total_ > 0 ? std::clamp(done_ / total_, 0.0, 1.0) : 0.0;
  const int filled = static_cast<int>(part * kWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, '.');
  std::fprintf(stderr, "\rtapeprep: %-34s [%s] %3d%%", step_.c_str(), bar.c_str(),
               static_cast<int>(part * 100));
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::finish() {
  if (!drawn_) return;
  // With a step name of up to 34 characters the line takes 92 columns, which these 96 spaces
  // cover.
  std::fprintf(stderr, "\r%*s\r", kWidth + 56, "");
  std::fflush(stderr);
  drawn_ = false;
  // Once a drawn bar is wiped, later passes stay silent.
  shown_ = false;
}

}  // namespace prep
