#include "platform/real_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <ctime>
#include <string>
#include <utility>

#include "platform/console_stream.h"
#include "platform/glyphs.h"
#include "platform/input_reader.h"
#include "platform/key_parser.h"
#include "platform/screen_model.h"
#include "platform/speaker.h"
#include "platform/terminal_modes.h"

namespace platform {
namespace {

constexpr int kInterruptStatus = 255;
constexpr std::size_t kFlushSize = 4096;
// Text shown on the console window reaches the terminal at the latest this long after it
// was written, line end or not.
constexpr std::uint64_t kFlushIntervalMs = 10;

// The operator's interrupt (Ctrl+C), a termination or a hang-up: the handler only notes
// it, the program acts on it at its next call into the platform.
volatile std::sig_atomic_t interruptSignal = 0;

extern "C" void noteInterrupt(int signal) { interruptSignal = signal; }

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  return set;
}

void installInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // file reads and writes go on; the waits below notice it
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

// Milliseconds of the monotonic clock at the kernel's tick: read without a system call,
// so the keyboard poll can look at it before every candidate of the search.
std::uint64_t coarseMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

std::int64_t preciseNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

enum class Woken { Input, Timeout, Interrupt };

// Waits until `fd` has input (none watched at -1) or `timeoutNs` has passed (no limit
// when negative). An interruptible wait also ends on an interrupt, even on one that came
// just before it: the signals are held back until the wait lets them in atomically.
Woken waitForInput(int fd, std::int64_t timeoutNs, bool interruptible) {
  pollfd watched{fd, POLLIN, 0};
  timespec limit{static_cast<time_t>(timeoutNs / 1000000000),
                 static_cast<long>(timeoutNs % 1000000000)};
  sigset_t previous;
  if (interruptible) {
    const sigset_t held = interruptSignals();
    ::sigprocmask(SIG_BLOCK, &held, &previous);
    if (interruptSignal != 0) {
      ::sigprocmask(SIG_SETMASK, &previous, nullptr);
      return Woken::Interrupt;
    }
  }
  const int ready = ::ppoll(fd >= 0 ? &watched : nullptr, fd >= 0 ? 1 : 0,
                            timeoutNs >= 0 ? &limit : nullptr, interruptible ? &previous : nullptr);
  if (interruptible) ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (ready > 0) return Woken::Input;
  if (interruptible && interruptSignal != 0) return Woken::Interrupt;
  return Woken::Timeout;
}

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

void appendNumber(std::string& out, int value) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Follows the screen model on a VT100 terminal. The model keeps the cursor; the terminal's
// own idea of it is trusted only right after a positioning, so the rules of the window
// hold whatever the terminal's width or wrapping habits are. Every update gathers in one
// buffer and goes out in one write.
class TerminalRenderer : public ScreenObserver {
 public:
  TerminalRenderer(int fd, const ScreenModel& model, TerminalModes& modes)
      : fd_(fd), model_(model), modes_(modes) {
    buffer_.reserve(2 * kFlushSize);
  }

  void cellWritten(int row, int column, char32_t glyph) override {
    if (echoing_) return;
    begin();
    moveTo(row, column);
    appendUtf8(buffer_, glyph);
    column_ = column + 1;
    if (column_ > ScreenModel::kColumns) known_ = false;  // the terminal may wrap or stay
  }

  void windowScrolled(const Window& window) override {
    if (echoing_) return;
    begin();
    moveTo(window.bottom, window.left);
    buffer_ +=
        "\x1b"
        "D";  // index: at the bottom margin the scrolling region moves up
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

  bool pending() const { return !buffer_.empty(); }

  // Shows the cursor where the model has it and sends what has gathered, in one write.
  void flush() {
    if (!touched_) return;
    moveTo(model_.cursorRow(), model_.cursorColumn());
    writeAll(fd_, buffer_);
  }

  void flushIfFull() {
    if (buffer_.size() >= kFlushSize) flush();
  }

 private:
  // The first output takes the screen: the top 80 x 25 of the terminal, scrolling only
  // inside the window.
  void begin() {
    if (touched_) return;
    touched_ = true;
    setRegion(model_.window());
    modes_.switchedOn(TerminalModes::ScrollingRegion, [this] { restore(); });
  }

  // Gives the terminal back its whole scrolling region, with the cursor at the start of
  // the row below the last text.
  void restore() {
    if (!touched_) return;
    const int row = model_.cursorRow();
    bool textOnRow = false;
    for (int column = 1; column <= ScreenModel::kColumns && !textOnRow; ++column)
      textOnRow = model_.cell(row, column) != U' ';
    buffer_ += "\x1b[r";
    if (!textOnRow) {
      position(row, 1);
    } else if (row < ScreenModel::kRows) {
      position(row + 1, 1);
    } else {
      position(row, 1);
      buffer_ += "\r\n";  // below the bottom row: the screen moves up one row
    }
    writeAll(fd_, buffer_);
    touched_ = false;
  }

  void setRegion(const Window& window) {
    buffer_ += "\x1b[";
    appendNumber(buffer_, window.top);
    buffer_ += ';';
    appendNumber(buffer_, window.bottom);
    buffer_ += 'r';
    known_ = false;  // the terminal puts its cursor home
  }

  void position(int row, int column) {
    buffer_ += "\x1b[";
    appendNumber(buffer_, row);
    buffer_ += ';';
    appendNumber(buffer_, column);
    buffer_ += 'H';
    row_ = row;
    column_ = column;
    known_ = true;
  }

  void moveTo(int row, int column) {
    if (!known_ || row != row_ || column != column_) position(row, column);
  }

  int fd_;
  const ScreenModel& model_;
  TerminalModes& modes_;
  std::string buffer_;
  int row_ = 1;
  int column_ = 1;
  bool known_ = false;
  bool touched_ = false;
  bool echoing_ = false;
};

// Standard input as a descriptor, read in blocks; remembers what it read, so that the
// terminal's echo of a typed line can be followed on the screen model. An interrupt ends
// a read that waits for the operator.
class DescriptorSource : public CharSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}

  int readChar() override {
    if (pos_ == length_) {
      if (ended_) return -1;
      if (waitForInput(fd_, -1, true) == Woken::Interrupt) return -1;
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

// Whether the descriptor is the controlling terminal, the one that /dev/tty opens. The
// device numbers cannot tell: a descriptor opened through /dev/tty shows that file's own.
bool isControllingTerminal(int fd) { return ::isatty(fd) && ::tcgetsid(fd) == ::getsid(0); }

}  // namespace

struct RealPlatform::State {
  static constexpr std::size_t kTerminalBlock = 256;  // bytes taken from the terminal at once

  int ttyFd = -1;
  bool stdoutOnScreen = false;  // standard output shares the terminal's screen and cursor
  bool stdinIsTerminal = false;
  bool decoding = false;
  TerminalModes modes;
  ScreenModel model;
  std::unique_ptr<TerminalRenderer> renderer;
  std::string consoleBuffer;  // the console stream, without a terminal
  std::string stdoutBuffer;
  DescriptorSource stdinSource{STDIN_FILENO};
  InputReader reader{stdinSource};
  termios lineMode{};  // the terminal's own settings, as the program found them
  bool lineModeKnown = false;
  bool terminalGone = false;  // hung up: no more keys will come
  KeyParser keys;
  std::uint64_t lastPollMs = 0;
  std::uint64_t lastByteMs = 0;
  std::uint64_t lastFlushMs = 0;
  Speaker speaker;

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

  [[noreturn]] void exitNow(int status) {
    flushAll();
    speaker.stop();
    modes.undoAll();
    ::_exit(status);
  }

  // An interrupt before decoding ends the process; during decoding it is reported (true)
  // and the keyboard poll ends the run with its summary.
  bool interruptPending() {
    if (interruptSignal == 0) return false;
    if (!decoding) exitNow(kInterruptStatus);
    return true;
  }

  // The keyboard: keys one by one, without echo; Ctrl+C still interrupts. Ctrl+S, Ctrl+Z
  // and Ctrl+\ become keys, so that they can neither freeze the screen nor stop or kill
  // the program with the terminal left in this mode.
  void keyboardMode() {
    if (ttyFd < 0 || modes.isOn(TerminalModes::Keyboard)) return;
    if (!lineModeKnown && ::tcgetattr(ttyFd, &lineMode) != 0) return;
    lineModeKnown = true;
    termios keyboard = lineMode;
    keyboard.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    keyboard.c_lflag |= ISIG;
    keyboard.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    keyboard.c_cc[VMIN] = 0;  // a read takes what has come and never waits
    keyboard.c_cc[VTIME] = 0;
    keyboard.c_cc[VSUSP] = _POSIX_VDISABLE;
    keyboard.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (::tcsetattr(ttyFd, TCSANOW, &keyboard) != 0) return;
    modes.switchedOn(TerminalModes::Keyboard, [this] { ::tcsetattr(ttyFd, TCSANOW, &lineMode); });
  }

  bool keyboardOn() const { return modes.isOn(TerminalModes::Keyboard) && !terminalGone; }

  // Takes what the terminal has sent. Silence since the last byte settles a lone ESC
  // before newer bytes are looked at, so an ESC typed before a busy spell stays an ESC.
  // `announced`: a wait has just reported input, so a read that finds none means the
  // terminal has hung up. Returns the number of bytes read.
  std::size_t readTerminal(std::uint64_t nowMs, bool announced = false) {
    if (keys.incomplete())
      keys.silence(
          static_cast<std::uint32_t>(std::min<std::uint64_t>(nowMs - lastByteMs, 1u << 30)));
    std::uint8_t bytes[kTerminalBlock];
    const ssize_t n = ::read(ttyFd, bytes, sizeof bytes);
    if (n <= 0) {
      if (announced && !(n < 0 && errno == EINTR)) {
        // The terminal has hung up: the operator is gone, as with the hang-up signal.
        terminalGone = true;
        interruptSignal = SIGHUP;
      }
      return 0;
    }
    for (ssize_t i = 0; i < n; ++i) keys.feed(bytes[i]);
    lastByteMs = nowMs;
    return static_cast<std::size_t>(n);
  }

  // How long a blocking key read may sleep before a lone ESC is due, or -1.
  std::int64_t escapeDueNs(std::uint64_t nowMs) const {
    if (!keys.incomplete()) return -1;
    const std::uint64_t due = lastByteMs + KeyParser::kEscapeDelayMs;
    return due > nowMs ? static_cast<std::int64_t>(due - nowMs) * 1000000 : 1000000;
  }

  // A read of standard input. At the terminal the operator types it in the terminal's
  // line mode, with its echo, which the screen model then follows; the keys come back
  // afterwards.
  template <typename Read>
  bool readLine(Read read) {
    interruptPending();
    // The line mode comes first: what the operator types once the prompt shows is echoed.
    const bool keyboard = stdinIsTerminal && keyboardOn();
    if (keyboard) modes.undo(TerminalModes::Keyboard);
    flushAll();
    const bool ok = read();
    followEcho();
    if (keyboard) keyboardMode();
    return !interruptPending() && ok;
  }

  // After a line typed at the terminal: the terminal echoed it, the model follows.
  void followEcho() {
    std::string typed = stdinSource.takeRead();
    if (!stdinIsTerminal || !renderer) return;
    renderer->setEchoing(true);
    model.writeLineText(typed);
    renderer->setEchoing(false);
  }

  void noteOutput() {
    if (interruptSignal != 0) interruptPending();
  }

  // Console output: drawn on the terminal's screen, or added to the stream on standard
  // error; either is sent once enough has gathered (and by the poll within 10 ms).
  template <typename OnScreen, typename OnStream>
  void showOnConsole(OnScreen onScreen, OnStream onStream) {
    noteOutput();
    if (renderer) {
      onScreen(model);
      renderer->flushIfFull();
    } else {
      onStream(consoleBuffer);
      if (consoleBuffer.size() >= kFlushSize) flushConsole();
    }
  }
};

RealPlatform::RealPlatform()
    : state_(std::make_unique<State>()), start_(std::chrono::steady_clock::now()) {
  // A reader that has gone away must not end the run before the files are closed.
  std::signal(SIGPIPE, SIG_IGN);
  installInterruptHandlers();
  State& s = *state_;
  s.ttyFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s.ttyFd >= 0) {
    s.renderer = std::make_unique<TerminalRenderer>(s.ttyFd, s.model, s.modes);
    s.model.setObserver(s.renderer.get());
    s.stdoutOnScreen = isControllingTerminal(STDOUT_FILENO);
    s.stdinIsTerminal = isControllingTerminal(STDIN_FILENO);
  }
  s.consoleBuffer.reserve(2 * kFlushSize);
  s.stdoutBuffer.reserve(2 * kFlushSize);
}

RealPlatform::~RealPlatform() {
  state_->flushAll();
  state_->speaker.stop();
  state_->modes.undoAll();
  if (state_->ttyFd >= 0) ::close(state_->ttyFd);
}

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
  state_->showOnConsole([&](ScreenModel& model) { model.writeText(utf8); },
                        [&](std::string& stream) { appendConsoleText(stream, utf8); });
}

void RealPlatform::consoleByte(std::uint8_t code) {
  state_->showOnConsole([&](ScreenModel& model) { model.writeDataByte(code); },
                        [&](std::string& stream) { appendConsoleByte(stream, code); });
}

void RealPlatform::outText(std::string_view utf8) {
  State& s = *state_;
  s.noteOutput();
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
  return state_->readLine([&] { return state_->reader.readWord(word); });
}

bool RealPlatform::readInteger(std::int32_t& value) {
  return state_->readLine([&] { return state_->reader.readInteger(value); });
}

void RealPlatform::flushOutput() {
  State& s = *state_;
  const std::uint64_t now = coarseMs();
  if (now - s.lastFlushMs < kFlushIntervalMs) return;
  s.flushAll();
  s.lastFlushMs = now;
}

bool RealPlatform::keyWaiting() {
  State& s = *state_;
  if (s.keys.hasKey()) return true;
  if (interruptSignal != 0) return s.interruptPending();
  // The terminal itself at most once a tick of the clock: the header walk asks for every
  // byte it shows.
  const std::uint64_t now = coarseMs();
  if (now == s.lastPollMs) return false;
  s.lastPollMs = now;
  if (s.keyboardOn()) s.readTerminal(now);
  return s.keys.hasKey();
}

void RealPlatform::discardKeys() {
  State& s = *state_;
  s.interruptPending();
  s.keyboardMode();
  if (s.keyboardOn()) {
    const std::uint64_t now = coarseMs();
    std::size_t read;
    do {
      read = s.readTerminal(now);
    } while (read == State::kTerminalBlock);  // a full block: more may have been typed
  }
  s.keys.clear();
}

std::uint16_t RealPlatform::readKey() {
  State& s = *state_;
  if (s.interruptPending()) return kKeyEsc;  // the run is ending: the wait does not begin
  s.flushAll();
  s.keyboardMode();
  if (!s.keyboardOn()) return kKeyEnter;  // no keyboard: returns at once, never as ESC
  while (!s.keys.hasKey()) {
    const Woken woken = waitForInput(s.ttyFd, s.escapeDueNs(coarseMs()), true);
    if (woken == Woken::Interrupt && s.interruptPending())
      return kKeyEsc;  // the run ends: at once at the alert, at the next poll after a pause
    s.readTerminal(coarseMs(), woken == Woken::Input);
    if (!s.keyboardOn()) return kKeyEnter;
  }
  return s.keys.takeKey();
}

// A batch run has nobody to hear a tone: the speaker stays closed.
void RealPlatform::startTone(unsigned frequency) {
  if (state_->ttyFd >= 0) state_->speaker.start(frequency);
}

void RealPlatform::stopTone() { state_->speaker.stop(); }

// The wait gives a tone its length and the operator time to read. Meanwhile the speaker
// is kept fed and the keys typed are taken in with the time they came, so an ESC stays an
// ESC. A batch run has no operator to wait for: it goes on at once.
void RealPlatform::waitMs(unsigned milliseconds) {
  State& s = *state_;
  s.interruptPending();
  if (s.ttyFd < 0) return;
  s.flushAll();
  const std::int64_t end = preciseNs() + static_cast<std::int64_t>(milliseconds) * 1000000;
  for (std::int64_t left = end - preciseNs(); left > 0; left = end - preciseNs()) {
    const int refillMs = s.speaker.keepSounding();
    if (refillMs >= 0) left = std::min<std::int64_t>(left, refillMs * std::int64_t{1000000});
    const int watched = s.keyboardOn() ? s.ttyFd : -1;
    if (waitForInput(watched, left, false) == Woken::Input) s.readTerminal(coarseMs(), true);
  }
}

std::uint32_t RealPlatform::ticks() {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  return static_cast<std::uint32_t>(static_cast<unsigned long long>(micros) * 182 / 10000000);
}

void RealPlatform::decodingStarted() { state_->decoding = true; }

bool RealPlatform::interrupted() { return state_->decoding && interruptSignal != 0; }

void RealPlatform::exitProcess(int status) { state_->exitNow(status); }

}  // namespace platform
