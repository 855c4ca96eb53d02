// A progress bar on standard error, for a person waiting on a long recording: one line that
// fits the terminal as it is at that moment, redrawn in place a few times a second, and wiped
// at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace prep {

class Progress {
 public:
  // Even when `wanted`, there is no bar unless standard error is a terminal.
  explicit Progress(bool wanted = false);
  ~Progress() { finish(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A pass over `pieces` pieces of the recording begins.
  void startPass(std::string step, std::size_t pieces);
  // One more piece is done.
  void advance();
  // A read of unknown length begins, such as that of a pipe; then so many bytes have come.
  void startCount(std::string step);
  void count(std::uint64_t bytes);
  // Wipes the bar, so that what follows starts on a clean line.
  void finish();

 private:
  void draw();

  bool shown_, drawn_ = false;
  std::string step_;
  std::size_t pieces_ = 0, done_ = 0;  // no pieces: a count of bytes
  std::uint64_t bytes_ = 0;
  std::chrono::steady_clock::time_point drawnAt_;
};

}  // namespace prep
