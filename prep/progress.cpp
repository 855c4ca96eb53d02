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

Progress::Progress(double total, bool shown) : total_(total), shown_(shown && total > 0) {}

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
  const double part = std::clamp(done_ / total_, 0.0, 1.0);
  const int filled = static_cast<int>(part * kWidth);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(kWidth, '.');
  std::fprintf(stderr, "\rtapeprep: [%s] %3d%% %-24s", bar.c_str(), static_cast<int>(part * 100),
               step_.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::finish() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r%*s\r", kWidth + 44, "");
  std::fflush(stderr);
  drawn_ = false;
  shown_ = false;
}

}  // namespace prep
