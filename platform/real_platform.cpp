#include "platform/real_platform.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>

#include "platform/console_stream.h"
#include "platform/descriptor_source.h"
#include "platform/file_descriptor.h"
#include "platform/glyphs.h"
#include "platform/input_reader.h"
#include "platform/key_parser.h"
#include "platform/screen_model.h"
#include "platform/signals.h"
#include "platform/speaker.h"
#include "platform/terminal_modes.h"
#include "platform/terminal_renderer.h"
#include "platform/waits.h"

namespace platform {
namespace {

// Text shown on the console window reaches the terminal at the latest this long after it
// was written, line end or not.
constexpr std::uint64_t kFlushIntervalMs = 10;

// Whether the descriptor is the controlling terminal, the one that /dev/tty opens. The
// device numbers cannot tell: a descriptor opened through /dev/tty shows that file's own.
bool isControllingTerminal(int fd) { return ::isatty(fd) && ::tcgetsid(fd) == ::getsid(0); }

}  // namespace

struct RealPlatform::State {
  static constexpr std::size_t kTerminalBlock = 256;  // bytes taken from the terminal at once

  FileDescriptor tty;           // the controlling terminal, where there is one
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
      sendAll(STDERR_FILENO, consoleBuffer);
  }

  void flushStdout() {
    if (stdoutOnScreen) {
      renderer->flush();
      return;
    }
    flushConsole();  // what the window showed first stays first where both streams meet
    sendAll(STDOUT_FILENO, stdoutBuffer);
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
    if (!decoding) exitNow(kExitStatus);
    return true;
  }

  // The keyboard: keys one by one, without echo; Ctrl+C still interrupts. Ctrl+S, Ctrl+Z
  // and Ctrl+\ become keys, so that they can neither freeze the screen nor stop or kill
  // the program with the terminal left in this mode.
  void keyboardMode() {
    if (!tty.valid() || modes.isOn(TerminalModes::Keyboard)) return;
    if (!lineModeKnown && ::tcgetattr(tty.get(), &lineMode) != 0) return;
    lineModeKnown = true;
    termios keyboard = lineMode;
    keyboard.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    keyboard.c_lflag |= ISIG;
    keyboard.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    keyboard.c_cc[VMIN] = 0;  // a read takes what has come and never waits
    keyboard.c_cc[VTIME] = 0;
    keyboard.c_cc[VSUSP] = _POSIX_VDISABLE;
    keyboard.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (::tcsetattr(tty.get(), TCSANOW, &keyboard) != 0) return;
    modes.switchedOn(TerminalModes::Keyboard,
                     [this] { ::tcsetattr(tty.get(), TCSANOW, &lineMode); });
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
    const ssize_t n = ::read(tty.get(), bytes, sizeof bytes);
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
  s.tty = FileDescriptor::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s.tty.valid()) {
    s.renderer = std::make_unique<TerminalRenderer>(s.tty.get(), s.model, s.modes);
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

bool RealPlatform::stdoutOnTerminal() { return state_->stdoutOnScreen; }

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

bool RealPlatform::readWord(std::string& word, std::size_t longest) {
  return state_->readLine([&] { return state_->reader.readWord(word, longest); });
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
    const Woken woken = waitForInput(s.tty.get(), s.escapeDueNs(coarseMs()), true);
    if (woken == Woken::Interrupt && s.interruptPending())
      return kKeyEsc;  // the run ends: at once at the alert, at the next poll after a pause
    s.readTerminal(coarseMs(), woken == Woken::Input);
    if (!s.keyboardOn()) return kKeyEnter;
  }
  return s.keys.takeKey();
}

// A batch run has nobody to hear a tone: the speaker stays closed.
void RealPlatform::startTone(unsigned frequency) {
  if (state_->tty.valid()) state_->speaker.start(frequency);
}

void RealPlatform::stopTone() { state_->speaker.stop(); }

// The wait gives a tone its length and the operator time to read. Meanwhile the speaker
// is kept fed and the keys typed are taken in with the time they came, so an ESC stays an
// ESC. A batch run has no operator to wait for: it goes on at once.
void RealPlatform::waitMs(unsigned milliseconds) {
  State& s = *state_;
  s.interruptPending();
  if (!s.tty.valid()) return;
  s.flushAll();
  const std::int64_t end = preciseNs() + static_cast<std::int64_t>(milliseconds) * 1000000;
  for (std::int64_t left = end - preciseNs(); left > 0; left = end - preciseNs()) {
    const int refillMs = s.speaker.keepSounding();
    if (refillMs >= 0) left = std::min<std::int64_t>(left, refillMs * std::int64_t{1000000});
    const int watched = s.keyboardOn() ? s.tty.get() : -1;
    if (waitForInput(watched, left, false) == Woken::Input) s.readTerminal(coarseMs(), true);
  }
}

std::uint32_t RealPlatform::ticks() {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  return ticksIn(static_cast<std::uint64_t>(micros));
}

void RealPlatform::decodingStarted() { state_->decoding = true; }

bool RealPlatform::interrupted() { return state_->decoding && interruptSignal != 0; }

void RealPlatform::exitProcess(int status) { state_->exitNow(status); }

}  // namespace platform
