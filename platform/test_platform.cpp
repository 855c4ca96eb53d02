/*
 * Plays the screen, speaker, keyboard, standard input and clock from a script and records what
 * passes, so that a run can be checked afterwards. Writes go to the text streams and, through log,
 * into one ordered event list; reads take their answers from the script and are logged as well.
 * Time is virtual: here clockMs moves on only in waitMs and in reads that must wait for input, a
 * key or an interrupt. The script has to be set before the read that needs it, since an empty one
 * counts as the end of input or as Enter.
 */
#include "platform/test_platform.h"

#include <algorithm>

#include "platform/console_stream.h"
#include "platform/glyphs.h"

namespace platform {

TestPlatform::TestPlatform() = default;
TestPlatform::~TestPlatform() = default;

void TestPlatform::clearScreen() { screen.clear(); }

void TestPlatform::setWindow(int left, int top, int right, int bottom) {
  screen.setWindow(left, top, right, bottom);
}

// Overwrites the time the event was built with, so the place of the call decides which moment is
// recorded: waitMs logs before it moves the clock, to keep the start, and readKey logs after
// nextKey, to keep the key's arrival.
void TestPlatform::log(Event event) {
  event.atMs = clockMs;
  events.push_back(std::move(event));
}

// Writing "ab" and then "c" leaves one event "abc" with the time of the first write; a wait
// between them makes it two. An empty text still opens an event when the last one is of another
// kind.
void TestPlatform::logText(Event::Kind kind, std::string_view text) {
  if (events.empty() || events.back().kind != kind) log({kind, {}, 0, 0});
  events.back().text += text;
}

void TestPlatform::consoleText(std::string_view utf8) {
  screen.writeText(utf8);
  // Just what the append adds is logged, so the event matches consoleStream even where that
  // differs from the text passed in.
  const std::size_t before = consoleStream.size();
  appendConsoleText(consoleStream, utf8);
  logText(Event::Kind::Console, std::string_view(consoleStream).substr(before));
}

void TestPlatform::consoleByte(std::uint8_t code) {
  screen.writeDataByte(code);
  const std::size_t before = consoleStream.size();
  appendConsoleByte(consoleStream, code);
  logText(Event::Kind::Console, std::string_view(consoleStream).substr(before));
}

void TestPlatform::outText(std::string_view utf8) {
  stdoutText += utf8;
  logText(Event::Kind::Stdout, utf8);
  if (stdoutOnScreen) screen.writeLineText(utf8);
}

void TestPlatform::outGlyph(std::uint8_t code) {
  const std::string_view glyph = glyphUtf8(code);
  stdoutText += glyph;
  logText(Event::Kind::Stdout, glyph);
  if (stdoutOnScreen) screen.putGlyph(glyphCodePoint(code));
}

void TestPlatform::outLineEnd() { outText("\n"); }

int TestPlatform::readChar() {
  // The operator types the script's text: a read waits until it has been typed.
  clockMs = std::max(clockMs, inputTypedAtMs_);
  // The clock has moved on by now, so the end of input, too, is not seen before inputTypedAtMs_.
  // The cast keeps a byte 0xFF at 255, distinct from -1.
  if (inputPos_ >= input_.size()) return -1;
  return static_cast<unsigned char>(input_[inputPos_++]);
}

template <typename Read>
bool TestPlatform::readInput(Read read) {
  const std::size_t before = inputPos_;
  const bool ok = read();
  // The two positions show what reader_ consumed, and a failed read is logged like a successful
  // one.
  log(Event::stdinRead(input_.substr(before, inputPos_ - before)));
  return ok;
}

bool TestPlatform::readWord(std::string& word, std::size_t longest) {
  return readInput([&] { return reader_.readWord(word, longest); });
}

bool TestPlatform::readInteger(std::int32_t& value) {
  if (interrupted()) return value = 0, false;  // the read was broken off
  return readInput([&] { return reader_.readInteger(value); });
}

bool TestPlatform::keyVisible() const {
  return !keys_.empty() && clockMs >= keys_.front().atMs &&
         queriesSinceRead_ >= keys_.front().afterQueries;
}

bool TestPlatform::keyWaiting() {
  // Counted before the check, so a key with afterQueries 1 is visible to the first query after its
  // predecessor was taken.
  ++keyQueries;
  ++queriesSinceRead_;
  return interrupted() || keyVisible();
}

void TestPlatform::discardKeys() {
  ++keyQueries;
  ++queriesSinceRead_;
  std::uint32_t discarded = 0;
  // The reset applies to the next key within the same loop: of three due keys with afterQueries 0,
  // 0 and 1, two are discarded and the third stays.
  for (; keyVisible(); ++discarded) {
    keys_.pop_front();
    queriesSinceRead_ = 0;
  }
  log(Event::keysDiscarded(discarded));
}

std::uint16_t TestPlatform::readKey() {
  ++blockingKeyReads;
  const std::uint16_t code = nextKey();
  log(Event::keyRead(code));
  return code;
}

// With the clock at 100, a key at 500 and an interrupt at 300, decoding gets ESC at 300 and the
// key stays queued; a key at 200 would be returned first. A tie goes to the interrupt.
std::uint16_t TestPlatform::nextKey() {
  // An interrupt that comes before the next key breaks the wait off as ESC.
  if (decoding && interruptAtMs != UINT64_MAX &&
      (keys_.empty() || interruptAtMs <= std::max(clockMs, keys_.front().atMs))) {
    clockMs = std::max(clockMs, interruptAtMs);
    return kKeyEsc;
  }
  if (keys_.empty()) return kKeyEnter;  // as without a keyboard: never ESC, never a hang
  // A blocking read waits for the key: the virtual clock moves on to it.
  if (clockMs < keys_.front().atMs) clockMs = keys_.front().atMs;
  // A blocking read takes the front key whatever its afterQueries says.
  const std::uint16_t code = keys_.front().code;
  keys_.pop_front();
  queriesSinceRead_ = 0;
  return code;
}

void TestPlatform::startTone(unsigned frequency) {
  speakerOn = true;
  log(Event::toneOn(frequency));
}

void TestPlatform::stopTone() {
  speakerOn = false;
  log(Event::toneOff());
}

void TestPlatform::waitMs(unsigned milliseconds) {
  log(Event::wait(milliseconds));
  clockMs += milliseconds;
}

std::uint32_t TestPlatform::ticks() {
  const std::uint32_t now = ticksIn(clockMs * 1000);
  log(Event::clock(now));
  return now;
}

void TestPlatform::exitProcess(int status) { throw ProcessExit{status}; }

// A wait takes the tone sounding when it began: 440 Hz on, wait 100, off, wait 50 gives (440,
// 100), (0, 50). A tone without a wait leaves no entry.
std::vector<std::pair<unsigned, unsigned>> TestPlatform::toneList() const {
  std::vector<std::pair<unsigned, unsigned>> list;
  unsigned sounding = 0;
  for (const Event& event : events) {
    if (event.kind == Event::Kind::ToneOn) sounding = event.value;
    if (event.kind == Event::Kind::ToneOff) sounding = 0;
    if (event.kind == Event::Kind::Wait) list.emplace_back(sounding, event.value);
  }
  return list;
}

std::vector<Event> TestPlatform::eventsFrom(std::size_t first) const {
  if (first >= events.size()) return {};
  return {events.begin() + static_cast<std::ptrdiff_t>(first), events.end()};
}

std::size_t TestPlatform::find(Event::Kind kind, std::size_t from) const {
  for (std::size_t i = from; i < events.size(); ++i)
    if (events[i].kind == kind) return i;
  return events.size();
}

void TestPlatform::clearHistory() {
  events.clear();
  consoleStream.clear();
  stdoutText.clear();
}

void PrintTo(const Event& event, std::ostream* os) {
  auto quoted = [os](const std::string& text) {
    *os << '"';
    for (const char c : text) {
      switch (c) {
        case '\r':
          *os << "\\r";
          break;
        case '\n':
          *os << "\\n";
          break;
        case '\b':
          *os << "\\b";
          break;
        case '\a':
          *os << "\\a";
          break;
        case '"':
          *os << "\\\"";
          break;
        default:
          *os << c;
      }
    }
    *os << '"';
  };
  switch (event.kind) {
    case Event::Kind::Console:
      *os << "console ", quoted(event.text);
      break;
    case Event::Kind::Stdout:
      *os << "stdout ", quoted(event.text);
      break;
    case Event::Kind::ToneOn:
      *os << "tone " << event.value << " Hz";
      break;
    case Event::Kind::ToneOff:
      *os << "tone off";
      break;
    case Event::Kind::Wait:
      *os << "wait " << event.value << " ms";
      break;
    case Event::Kind::Clock:
      *os << "clock " << event.value << " ticks";
      break;
    case Event::Kind::StdinRead:
      *os << "stdin ", quoted(event.text);
      break;
    // std::hex stays set on the stream, so std::dec must follow or the time after it would print
    // in hexadecimal.
    case Event::Kind::KeyRead:
      *os << "key 0x" << std::hex << event.value << std::dec;
      break;
    case Event::Kind::KeysDiscarded:
      *os << event.value << " keys discarded";
      break;
  }
  *os << " at " << event.atMs << " ms";
}

}  // namespace platform
