#include "platform/real_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "platform/channel.h"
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

// A standard descriptor that the program was started without (`>&- 2>&-`) would be taken
// by the next file opened, and the output file would receive the text meant for standard
// output. Each of them gets /dev/null, before anything else is opened.
void claimStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, the ones below it being open.
    if (::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd)
      ::_exit(kExitStatus);  // no harmless place for the text: nothing is touched
  }
}

}  // namespace

struct RealPlatform::State : SignalAnswerer {
  static constexpr std::size_t kTerminalBlock = 256;  // bytes taken from the terminal at once

  FileDescriptor tty;           // the controlling terminal, where there is one
  bool stdoutOnScreen = false;  // standard output shares the terminal's screen and cursor
  bool stdinIsTerminal = false;
  bool decoding = false;
  TerminalModes modes;
  ScreenModel model;
  std::unique_ptr<TerminalRenderer> renderer;
  Channel console{STDERR_FILENO};  // the console stream, without a terminal
  Channel standardOutput{STDOUT_FILENO};
  DescriptorSource stdinSource{STDIN_FILENO};
  InputReader reader{stdinSource};
  termios lineMode{};  // the terminal's own settings, as the program found them
  termios keyboard{};  // the same, for keys one by one
  bool lineModeKnown = false;
  bool terminalGone = false;  // hung up, or no longer the program's: no more keys will come
  KeyParser keys;
  std::uint64_t lastPollMs = 0;
  std::uint64_t lastByteMs = 0;
  std::uint64_t lastFlushMs = 0;
  Speaker speaker;
  // Signals answered and not yet acted on: a stop, the screen to be drawn anew.
  int stopDue = 0;
  bool redrawDue = false;
  bool keyboardAfterStop = false;  // the keyboard mode was on when the terminal was given back
  bool settling = false;
  bool exiting = false;

  void flushConsole() {
    if (renderer)
      renderer->flush();
    else
      console.send();
    attend();
  }

  void flushStdout() {
    if (stdoutOnScreen) {
      renderer->flush();
    } else {
      flushConsole();  // what the window showed first stays first where both streams meet
      standardOutput.send();
    }
    attend();
  }

  void flushAll() {
    flushStdout();
    flushConsole();
  }

  [[noreturn]] void exitNow(int status) {
    exiting = true;
    flushAll();
    speaker.stop();
    modes.undoAll();
    ::_exit(status);
  }

  bool attentionDue() const {
    return signalArrived != 0 || stopDue != 0 || redrawDue || (interruptSignal != 0 && !decoding);
  }

  // Acts on the signals that came, where the program passes through the platform.
  void attend() {
    if (attentionDue()) answerSignals();
  }

  // An interrupt before decoding ends the process; during decoding it is reported (true)
  // and the keyboard poll ends the run with its summary.
  bool interruptPending() {
    attend();
    return interruptSignal != 0;
  }

  AfterSignal answerSignals() override {
    if (signalArrived.exchange(0) != 0) {
      if (const int stop = stopSignal.exchange(0)) stopDue = stop;
      if ((continued.exchange(0) | resized.exchange(0)) != 0) redrawDue = true;
    }
    // The terminal is given back or drawn anew between its updates, never inside one.
    if ((stopDue != 0 || redrawDue) && renderer && !renderer->sending() && !settling && !exiting) {
      settling = true;
      if (stopDue != 0) suspend(std::exchange(stopDue, 0));
      if (std::exchange(redrawDue, false)) reclaim();
      settling = false;
    }
    if (interruptSignal == 0) return AfterSignal::GoOn;
    // Before decoding the interrupt ends the process, as soon as nothing is half written.
    if (!decoding && !exiting && !Channel::anySending()) exitNow(kExitStatus);
    return AfterSignal::WindUp;
  }

  // The process group in the terminal's foreground, or -1 once the terminal is gone.
  pid_t foregroundGroup() const { return ::tcgetpgrp(tty.get()); }
  bool foreground() const { return foregroundGroup() == ::getpgrp(); }

  // A stop: the terminal is given back as on exit, then the process stops.
  void suspend(int signal) {
    if (!terminalGone && foreground()) {
      keyboardAfterStop = modes.isOn(TerminalModes::Keyboard);
      renderer->flush();
      modes.undoAll();
    }
    stopProcess(signal);
    reclaim();
  }

  // Continued, or the terminal changed its size: the keyboard mode is set again (the shell
  // may have changed the terminal meanwhile) and the screen drawn anew. A program in the
  // background may not touch the terminal: it stops until the shell brings it back, as a
  // program that needs its terminal does.
  void reclaim() {
    if (terminalGone) return;
    for (pid_t group; (group = foregroundGroup()) != ::getpgrp();) {
      // Hung up, or no way to wait for the terminal: the rest of the run goes without it.
      if (group < 0 || ignoredAtStart(SIGTTOU) || !stopProcess(SIGTTOU)) {
        loseTerminal();
        return;
      }
    }
    if (std::exchange(keyboardAfterStop, false) || modes.isOn(TerminalModes::Keyboard))
      applyKeyboardMode();
    renderer->measure();
    renderer->redraw();
  }

  // The terminal has hung up or is no longer the program's: the operator is gone, as with
  // the hang-up signal, unless that was ignored when the program started (under nohup),
  // and then the run goes on without its terminal.
  void loseTerminal() {
    terminalGone = true;
    renderer->detach();
    if (!ignoredAtStart(SIGHUP)) interruptSignal = SIGHUP;
  }

  // The keyboard: keys one by one, without echo; Ctrl+C still interrupts. Ctrl+S, Ctrl+Z
  // and Ctrl+\ become keys, so that they can neither freeze the screen nor stop or kill
  // the program with the terminal left in this mode.
  void keyboardMode() {
    if (!tty.valid() || terminalGone || modes.isOn(TerminalModes::Keyboard)) return;
    applyKeyboardMode();
  }

  void applyKeyboardMode() {
    if (!lineModeKnown) {
      if (::tcgetattr(tty.get(), &lineMode) != 0) return;
      lineModeKnown = true;
      keyboard = lineMode;
      keyboard.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
      keyboard.c_lflag |= ISIG;
      keyboard.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
      keyboard.c_cc[VMIN] = 0;
      keyboard.c_cc[VTIME] = 0;
      keyboard.c_cc[VSUSP] = _POSIX_VDISABLE;
      keyboard.c_cc[VQUIT] = _POSIX_VDISABLE;
    }
    if (::tcsetattr(tty.get(), TCSANOW, &keyboard) != 0) return;
    modes.switchedOn(TerminalModes::Keyboard,
                     [this] { ::tcsetattr(tty.get(), TCSANOW, &lineMode); });
  }

  bool keyboardOn() const { return modes.isOn(TerminalModes::Keyboard) && !terminalGone; }

  // Takes what the terminal has sent, without ever waiting: the terminal is open for this
  // program alone without blocking, whatever mode others leave it in. Silence since the
  // last byte settles a lone ESC before newer bytes are looked at, so an ESC typed before a
  // busy spell stays an ESC. `announced`: a wait has just reported input, so a read that
  // finds none means the terminal has hung up. Returns the number of bytes read.
  std::size_t readTerminal(std::uint64_t nowMs, bool announced = false) {
    if (keys.incomplete())
      keys.silence(
          static_cast<std::uint32_t>(std::min<std::uint64_t>(nowMs - lastByteMs, 1u << 30)));
    std::uint8_t bytes[kTerminalBlock];
    const ssize_t n = ::read(tty.get(), bytes, sizeof bytes);
    if (n <= 0) {
      const bool notYet = n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK);
      if (announced && !notYet) loseTerminal();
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

  // Console output: drawn on the terminal's screen, or added to the stream on standard
  // error; either is sent once enough has gathered (and by the poll within 10 ms).
  template <typename OnScreen, typename OnStream>
  void showOnConsole(OnScreen onScreen, OnStream onStream) {
    attend();
    if (renderer) {
      onScreen(model);
      renderer->flushIfFull();
    } else {
      onStream(console.text());
      if (console.text().size() >= kFlushSize) flushConsole();
    }
  }
};

RealPlatform::RealPlatform()
    : state_(std::make_unique<State>()), start_(std::chrono::steady_clock::now()) {
  claimStandardDescriptors();
  State& s = *state_;
  setSignalAnswerer(&s);
  installInterruptHandlers();
  s.tty = FileDescriptor::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  // Started in the background (`tarn ... &`): the terminal belongs to the shell and to the
  // jobs in the foreground, and the run is a batch run.
  if (s.tty.valid() && !s.foreground()) s.tty.close();
  if (s.tty.valid()) {
    installTerminalHandlers();
    s.renderer = std::make_unique<TerminalRenderer>(s.tty.get(), s.model, s.modes);
    s.model.setObserver(s.renderer.get());
    s.stdoutOnScreen = isControllingTerminal(STDOUT_FILENO);
    s.stdinIsTerminal = isControllingTerminal(STDIN_FILENO);
  }
}

RealPlatform::~RealPlatform() {
  state_->exiting = true;
  state_->flushAll();
  state_->speaker.stop();
  state_->modes.undoAll();
  setSignalAnswerer(nullptr);
}

void RealPlatform::clearScreen() {
  State& s = *state_;
  if (!s.renderer) return;  // a stream has no screen to clear
  s.model.clear();
  s.flushConsole();
}

void RealPlatform::setWindow(int left, int top, int right, int bottom) {
  State& s = *state_;
  if (!s.renderer) return;
  s.model.setWindow(left, top, right, bottom);
  s.flushConsole();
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
  s.attend();
  if (s.stdoutOnScreen) {
    s.model.writeLineText(utf8);
    s.renderer->flushIfFull();
  } else {
    s.standardOutput.text() += utf8;
    if (s.standardOutput.text().size() >= kFlushSize) s.flushStdout();
  }
}

void RealPlatform::outGlyph(std::uint8_t code) {
  State& s = *state_;
  if (s.stdoutOnScreen)
    s.model.putGlyph(glyphCodePoint(code));
  else
    s.standardOutput.text() += glyphUtf8(code);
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
  // Streams with nothing gathered need no clock: only the signals are answered, as a send
  // would answer them.
  if (!s.renderer && s.console.text().empty() && s.standardOutput.text().empty()) {
    s.attend();
    return;
  }
  const std::uint64_t now = coarseMs();
  if (now - s.lastFlushMs < kFlushIntervalMs) return;
  s.flushAll();
  s.lastFlushMs = now;
}

bool RealPlatform::keyWaiting() {
  State& s = *state_;
  if (s.keys.hasKey()) return true;
  if (s.interruptPending()) return true;
  if (!s.keyboardOn()) return false;  // no keys can come: no clock to read
  // The terminal itself at most once a tick of the clock: the header walk asks for every
  // byte it shows.
  const std::uint64_t now = coarseMs();
  if (now == s.lastPollMs) return false;
  s.lastPollMs = now;
  s.readTerminal(now);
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
    const Woken woken = waitFor(s.tty.get(), POLLIN, s.escapeDueNs(coarseMs()), true);
    // A stop, a continue or a new size is answered here, and the wait goes on.
    if (woken == Woken::Signal && s.interruptPending())
      return kKeyEsc;  // the run ends: at once at the alert, at the next poll after a pause
    if (woken != Woken::Signal) s.readTerminal(coarseMs(), woken == Woken::Ready);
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
    const Woken woken = waitFor(watched, POLLIN, left, true);
    if (woken == Woken::Ready) s.readTerminal(coarseMs(), true);
    if (woken == Woken::Signal) s.attend();  // a stop, say; the wait keeps its length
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
