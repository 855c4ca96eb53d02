#include "prep/common/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace prep {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr std::size_t kStepColumns = 20, kShortestBar = 10, kLongestBar = 50;
// Erases from the cursor to the end of the screen: a line that a narrowed terminal has
// folded goes too.
constexpr std::string_view kErase = "\033[J";

bool canDraw() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDERR_FILENO) == 1 && (term == nullptr || std::string_view(term) != "dumb");
}

// Asked for every line drawn, so that a change of size shows in the next.
std::size_t terminalColumns() {
  winsize size{};
  return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

std::string headOf(std::string step) {
  step.resize(kStepColumns, ' ');
  return "tapeprep: " + step + " ";
}

// The line in at most `room` columns: the bar shrinks first, then goes, then the words are cut.
std::string lineOf(const std::string& step, std::size_t percent, std::size_t room) {
  char number[16];
  std::snprintf(number, sizeof number, "%3d%%", static_cast<int>(percent));
  std::string line = headOf(step);
  const std::size_t others = line.size() + 3 + 4;
  if (room >= others + kShortestBar) {
    const std::size_t length = std::min(room - others, kLongestBar);
    const std::size_t filled = length * percent / 100;
    line.append("[").append(filled, '#').append(length - filled, '.').append("] ");
  }
  line.resize(std::min(line.size(), room > 4 ? room - 4 : 0));
  return (line + number).substr(0, room);
}

std::string countLineOf(const std::string& step, std::uint64_t bytes, std::size_t room) {
  char number[32];
  std::snprintf(number, sizeof number, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return (headOf(step) + number).substr(0, room);
}

// A bar that cannot be drawn is no reason to stop.
void show(std::string_view line) {
  std::fputs(std::string("\r").append(line).append(kErase).append("\r").c_str(), stderr);
}

}  // namespace

Progress::Progress(bool wanted) : shown_(wanted && canDraw()) {}

void Progress::startPass(std::string step, std::size_t pieces) {
  step_ = std::move(step);
  pieces_ = std::max<std::size_t>(pieces, 1);
  done_ = 0;
  if (shown_) draw();
}

void Progress::advance() {
  done_ = std::min(done_ + 1, pieces_);
  if (shown_ && std::chrono::steady_clock::now() - drawnAt_ >= kRedraw) draw();
}

void Progress::startCount(std::string step) {
  step_ = std::move(step);
  pieces_ = 0;
  bytes_ = 0;
  if (shown_) draw();
}

void Progress::count(std::uint64_t bytes) {
  bytes_ = bytes;
  if (shown_ && std::chrono::steady_clock::now() - drawnAt_ >= kRedraw) draw();
}

void Progress::draw() {
  // The last column stays free: some terminals wrap as soon as it is written.
  const std::size_t room = terminalColumns() - 1;
  show(pieces_ == 0 ? countLineOf(step_, bytes_, room)
                    : lineOf(step_, 100 * done_ / pieces_, room));
  drawnAt_ = std::chrono::steady_clock::now();
  drawn_ = true;
}

void Progress::finish() {
  // Behind a blank: erased from its top left corner, a screen is kept in the scrollback.
  if (std::exchange(drawn_, false)) show(" ");
  shown_ = false;
}

}  // namespace prep
