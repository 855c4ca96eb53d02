#include "platform/real_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "platform/console_stream.h"
#include "platform/glyphs.h"
#include "platform/input_reader.h"
#include "platform/screen_model.h"

namespace platform {
namespace {

// Writes all of the buffer, riding over interrupted and partial writes; a descriptor that
// cannot take it (a closed pipe, a full disk) loses the text, the run goes on.
void writeAll(int fd, std::string& buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  buffer.clear();
}

constexpr std::size_t kFlushSize = 4096;

// Follows the screen model on a VT100 terminal. The model keeps the cursor; the terminal's
// own idea of it is trusted only right after a positioning, so the rules of the window
// hold whatever the terminal's width or wrapping habits are.
class TerminalRenderer : public ScreenObserver {
 public:
  TerminalRenderer(int fd, const ScreenModel& model) : fd_(fd), model_(model) {}

  void cellWritten(int row, int column, char32_t glyph) override {
    if (echoing_) return;
    begin();
    moveTo(row, column);
    appendUtf8(buffer_, glyph);
    column_ = column + 1;
    if (column_ > ScreenModel::kColumns) known_ = false;
  }

  void windowScrolled(const Window& window) override {
    if (echoing_) return;
    begin();
    moveTo(window.bottom, window.left);
    buffer_ += "\x1b" "D";  // index: at the bottom margin the scrolling region moves up
  }

  void windowCleared(const Window& window) override {
    begin();
    if (window.top == 1 && window.bottom == ScreenModel::kRows) {
      buffer_ += "\x1b[H\x1b[2J";
    } else {
      for (int row = window.top; row <= window.bottom; ++row) {
        position(row, 1);
        buffer_ += "\x1b[2K";
      }
    }
    known_ = false;
  }

  void windowSet(const Window& window) override {
    begin();
    setRegion(window);
  }

  void bell() override {
    if (echoing_) return;
    begin();
    buffer_ += '\a';
  }

  // Text that the terminal has already shown itself, as its echo of a typed line.
  void setEchoing(bool echoing) {
    echoing_ = echoing;
    known_ = false;
  }

  // Shows the cursor where the model has it and sends what has gathered, in one write.
  void flush() {
    if (!touched_) return;
    moveTo(model_.cursorRow(), model_.cursorColumn());
    writeAll(fd_, buffer_);
  }

  void flushIfFull() {
    if (buffer_.size() >= kFlushSize) flush();
  }

  // Gives the terminal back its whole scrolling region, with the cursor below the text.
  void restore() {
    if (!touched_) return;
    int row = model_.cursorRow() + (model_.cursorColumn() > model_.window().left ? 1 : 0);
    if (row > ScreenModel::kRows) row = ScreenModel::kRows;
    buffer_ += "\x1b[r";
    position(row, 1);
    writeAll(fd_, buffer_);
    touched_ = false;
  }

 private:
  void begin() {
    if (touched_) return;
    touched_ = true;
    setRegion(model_.window());
  }

  void setRegion(const Window& window) {
    buffer_ += "\x1b[" + std::to_string(window.top) + ';' + std::to_string(window.bottom) + 'r';
    known_ = false;
  }

  void position(int row, int column) {
    buffer_ += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
    row_ = row;
    column_ = column;
    known_ = true;
  }

  void moveTo(int row, int column) {
    if (!known_ || row != row_ || column != column_) position(row, column);
  }

  int fd_;
  const ScreenModel& model_;
  std::string buffer_;
  int row_ = 1;
  int column_ = 1;
  bool known_ = false;
  bool touched_ = false;
  bool echoing_ = false;
};

// Standard input as a descriptor, read in blocks; remembers what it read, so that the
// terminal's echo of a typed line can be followed on the screen model.
class DescriptorSource : public CharSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}

  int readChar() override {
    if (pos_ == length_) {
      if (ended_) return -1;
      ssize_t n;
      do {
        n = ::read(fd_, block_, sizeof block_);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        ended_ = true;
        return -1;
      }
      pos_ = 0;
      length_ = static_cast<std::size_t>(n);
      taken_.append(block_, length_);
    }
    return static_cast<unsigned char>(block_[pos_++]);
  }

  // The bytes read from the descriptor since the last call.
  std::string takeRead() { return std::exchange(taken_, {}); }

 private:
  int fd_;
  char block_[4096];
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  std::string taken_;
};

bool sameTerminal(int fd, int ttyFd) {
  struct stat a {};
  struct stat b {};
  return ::isatty(fd) && ::fstat(fd, &a) == 0 && ::fstat(ttyFd, &b) == 0 && S_ISCHR(a.st_mode) &&
         a.st_rdev == b.st_rdev;
}

}  // namespace

struct RealPlatform::State {
  int ttyFd = -1;
  bool stdoutOnScreen = false;  // standard output shares the terminal's screen and cursor
  bool stdinIsTerminal = false;
  ScreenModel model;
  std::unique_ptr<TerminalRenderer> renderer;
  std::string consoleBuffer;  // the console stream, without a terminal
  std::string stdoutBuffer;
  DescriptorSource stdinSource{STDIN_FILENO};
  InputReader reader{stdinSource};

  void flushConsole() {
    if (renderer)
      renderer->flush();
    else
      writeAll(STDERR_FILENO, consoleBuffer);
  }

  void flushStdout() {
    if (stdoutOnScreen) {
      renderer->flush();
      return;
    }
    flushConsole();  // what the window showed first stays first where both streams meet
    writeAll(STDOUT_FILENO, stdoutBuffer);
  }

  void flushAll() {
    flushStdout();
    flushConsole();
  }

  // After a line typed at the terminal: the terminal echoed it, the model follows.
  void followEcho() {
    std::string typed = stdinSource.takeRead();
    if (!stdinIsTerminal || !stdoutOnScreen) return;
    renderer->setEchoing(true);
    model.writeLineText(typed);
    renderer->setEchoing(false);
  }
};

RealPlatform::RealPlatform() : state_(std::make_unique<State>()), start_(std::chrono::steady_clock::now()) {
  // A reader that has gone away must not end the run before the files are closed.
  std::signal(SIGPIPE, SIG_IGN);
  State& s = *state_;
  s.ttyFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s.ttyFd >= 0) {
    s.renderer = std::make_unique<TerminalRenderer>(s.ttyFd, s.model);
    s.model.setObserver(s.renderer.get());
    s.stdoutOnScreen = sameTerminal(STDOUT_FILENO, s.ttyFd);
    s.stdinIsTerminal = sameTerminal(STDIN_FILENO, s.ttyFd);
  }
}

RealPlatform::~RealPlatform() {
  state_->flushAll();
  if (state_->renderer) state_->renderer->restore();
  if (state_->ttyFd >= 0) ::close(state_->ttyFd);
}

bool RealPlatform::hasTerminal() const { return state_->ttyFd >= 0; }

void RealPlatform::clearScreen() {
  if (!state_->renderer) return;  // a stream has no screen to clear
  state_->model.clear();
  state_->renderer->flush();
}

void RealPlatform::setWindow(int left, int top, int right, int bottom) {
  if (!state_->renderer) return;
  state_->model.setWindow(left, top, right, bottom);
  state_->renderer->flush();
}

void RealPlatform::consoleText(std::string_view utf8) {
  State& s = *state_;
  if (s.renderer) {
    s.model.writeText(utf8);
    if (utf8.find('\n') != std::string_view::npos)
      s.renderer->flush();
    else
      s.renderer->flushIfFull();
  } else {
    appendConsoleText(s.consoleBuffer, utf8);
    if (utf8.find('\n') != std::string_view::npos || s.consoleBuffer.size() >= kFlushSize)
      s.flushConsole();
  }
}

void RealPlatform::consoleByte(std::uint8_t code) {
  State& s = *state_;
  if (s.renderer) {
    s.model.writeDataByte(code);
    s.renderer->flushIfFull();
  } else {
    appendConsoleByte(s.consoleBuffer, code);
    if (s.consoleBuffer.size() >= kFlushSize) s.flushConsole();
  }
}

void RealPlatform::outText(std::string_view utf8) {
  State& s = *state_;
  if (s.stdoutOnScreen) {
    s.model.writeLineText(utf8);
    s.renderer->flushIfFull();
  } else {
    s.stdoutBuffer += utf8;
    if (s.stdoutBuffer.size() >= kFlushSize) s.flushStdout();
  }
}

void RealPlatform::outGlyph(std::uint8_t code) {
  State& s = *state_;
  if (s.stdoutOnScreen)
    s.model.putGlyph(glyphCodePoint(code));
  else
    s.stdoutBuffer += glyphUtf8(code);
}

void RealPlatform::outLineEnd() {
  outText("\n");
  state_->flushStdout();
}

bool RealPlatform::readWord(std::string& word) {
  state_->flushAll();
  const bool ok = state_->reader.readWord(word);
  state_->followEcho();
  return ok;
}

bool RealPlatform::readInteger(std::int32_t& value) {
  state_->flushAll();
  const bool ok = state_->reader.readInteger(value);
  state_->followEcho();
  return ok;
}

bool RealPlatform::keyWaiting() { return false; }

std::uint16_t RealPlatform::readKey() {
  state_->flushAll();
  return kKeyEnter;  // no keyboard: a blocking read returns at once, never as ESC
}

void RealPlatform::startTone(unsigned) {}

void RealPlatform::stopTone() {}

void RealPlatform::waitMs(unsigned milliseconds) {
  state_->flushAll();
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::uint32_t RealPlatform::ticks() {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  return static_cast<std::uint32_t>(static_cast<unsigned long long>(micros) * 182 / 10000000);
}

void RealPlatform::exitProcess(int status) {
  state_->flushAll();
  if (state_->renderer) state_->renderer->restore();
  ::_exit(status);
}

}  // namespace platform
