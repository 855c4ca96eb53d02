// The platform as the tests see it: a virtual 80 x 25 screen, captured standard output,
// scripted standard input and keys, recorded tones and waits on a virtual clock, and an
// exit that unwinds to the test instead of ending the test program.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/input_reader.h"
#include "platform/platform.h"
#include "platform/screen_model.h"

namespace platform {

// Thrown by the test platform's exit.
struct ProcessExit {
  int status;
};

// One thing that passed through the door to the world, in the order it passed: what the
// program wrote, sounded and waited for, and what it read from the clock, the keyboard
// and standard input.
struct Event {
  enum class Kind {
    Console,
    Stdout,
    ToneOn,
    ToneOff,
    Wait,
    Clock,
    StdinRead,
    KeyRead,
    KeysDiscarded
  };
  Kind kind;
  // Console and Stdout: the text, writes in a row joined (the console as its stream:
  // UTF-8, the four controls as bytes); StdinRead: the characters the read took.
  std::string text;
  // ToneOn: Hz; Wait: ms; Clock: the ticks read; KeyRead: the key code returned;
  // KeysDiscarded: how many keys were thrown away.
  std::uint32_t value = 0;
  // The virtual clock when it happened (a wait: when it began). Not compared: tests that
  // care about the time read it.
  std::uint64_t atMs = 0;

  bool operator==(const Event& other) const {
    return kind == other.kind && text == other.text && value == other.value;
  }

  static Event console(std::string text) { return {Kind::Console, std::move(text), 0, 0}; }
  static Event out(std::string text) { return {Kind::Stdout, std::move(text), 0, 0}; }
  static Event toneOn(std::uint32_t hz) { return {Kind::ToneOn, {}, hz, 0}; }
  static Event toneOff() { return {Kind::ToneOff, {}, 0, 0}; }
  static Event wait(std::uint32_t ms) { return {Kind::Wait, {}, ms, 0}; }
  static Event clock(std::uint32_t ticks) { return {Kind::Clock, {}, ticks, 0}; }
  static Event stdinRead(std::string taken) { return {Kind::StdinRead, std::move(taken), 0, 0}; }
  static Event keyRead(std::uint16_t code) { return {Kind::KeyRead, {}, code, 0}; }
  static Event keysDiscarded(std::uint32_t count) { return {Kind::KeysDiscarded, {}, count, 0}; }
};

// For the messages of failed tests: one event on one line, texts with their controls
// escaped.
void PrintTo(const Event& event, std::ostream* os);

// A key of the script: it becomes visible once the virtual clock has reached `atMs`
// and the keyboard has been looked at `afterQueries` times since the key before it was
// read or discarded (each question whether a key is waiting looks, and so does a discard).
struct ScriptedKey {
  std::uint16_t code;
  std::uint64_t atMs = 0;
  long afterQueries = 0;
};

class TestPlatform : public Platform, private CharSource {
 public:
  TestPlatform();
  ~TestPlatform() override;

  void clearScreen() override;
  void setWindow(int left, int top, int right, int bottom) override;
  void consoleText(std::string_view utf8) override;
  void consoleByte(std::uint8_t code) override;
  bool stdoutOnTerminal() override { return stdoutOnScreen; }
  void outText(std::string_view utf8) override;
  void outGlyph(std::uint8_t code) override;
  void outLineEnd() override;
  void flushOutput() override {}  // nothing is kept back
  bool readWord(std::string& word, std::size_t longest) override;
  bool readInteger(std::int32_t& value) override;
  bool keyWaiting() override;
  std::uint16_t readKey() override;
  void discardKeys() override;
  void startTone(unsigned frequency) override;
  void stopTone() override;
  void waitMs(unsigned milliseconds) override;
  std::uint32_t ticks() override;
  void decodingStarted() override { decoding = true; }
  bool interrupted() override { return decoding && clockMs >= interruptAtMs; }
  [[noreturn]] void exitProcess(int status) override;

  // Script. Standard input holds `text`, typed by the time the virtual clock reaches
  // `typedAtMs`: a read before then waits for it, and the clock moves on.
  void setInput(std::string text, std::uint64_t typedAtMs = 0) {
    input_ = std::move(text), inputPos_ = 0, inputTypedAtMs_ = typedAtMs;
  }
  void pressKey(std::uint16_t code, std::uint64_t atMs = 0, long afterQueries = 0) {
    keys_.push_back({code, atMs, afterQueries});
  }
  // A key with its character only, as a letter or digit is typed.
  void typeChar(char c) { pressKey(static_cast<std::uint16_t>(static_cast<unsigned char>(c))); }

  // The operator interrupts (Ctrl+C, or a termination or hang-up) once the virtual clock
  // has reached this time; it takes effect during decoding.
  std::uint64_t interruptAtMs = UINT64_MAX;

  // Standard output on the screen as well, as when it is the terminal itself.
  bool stdoutOnScreen = false;

  // What happened.
  ScreenModel screen;
  std::vector<Event> events;  // everything, in order
  // The two text streams alone, as they are also in `events`.
  std::string consoleStream;  // the console window as a stream: UTF-8, four controls as bytes
  std::string stdoutText;
  std::uint64_t clockMs = 0;
  long keyQueries = 0;
  int blockingKeyReads = 0;
  bool decoding = false;  // the run sequence has begun decoding
  bool speakerOn = false;

  // The tones and rests in order: (Hz, ms) for a tone, (0, ms) for a silent wait.
  std::vector<std::pair<unsigned, unsigned>> toneList() const;
  // The events from `first` on, and the index of the first event of a kind from `from`
  // on (events.size() when there is none).
  std::vector<Event> eventsFrom(std::size_t first) const;
  std::size_t find(Event::Kind kind, std::size_t from = 0) const;
  // Forgets what happened: the event log and both text streams.
  void clearHistory();
  std::size_t keysLeft() const { return keys_.size(); }

 private:
  int readChar() override;
  bool keyVisible() const;
  std::uint16_t nextKey();
  void log(Event event);
  void logText(Event::Kind kind, std::string_view text);
  template <typename Read>
  bool readInput(Read read);

  std::deque<ScriptedKey> keys_;
  long queriesSinceRead_ = 0;
  std::string input_;
  std::size_t inputPos_ = 0;
  std::uint64_t inputTypedAtMs_ = 0;
  InputReader reader_{*this};
};

// Installs a fresh test platform for the lifetime of the object.
class ScopedTestPlatform {
 public:
  ScopedTestPlatform() { install(platform_); }
  TestPlatform* operator->() { return &platform_; }
  TestPlatform& operator*() { return platform_; }

 private:
  TestPlatform platform_;
};

}  // namespace platform
