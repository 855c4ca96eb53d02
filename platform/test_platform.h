// The platform as the tests see it: a virtual 80 x 25 screen, captured standard output,
// scripted standard input and keys, recorded tones and waits on a virtual clock, and an
// exit that unwinds to the test instead of ending the test program.
#pragma once

#include <cstdint>
#include <deque>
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

struct SoundEvent {
  enum class Kind { ToneStart, ToneStop, Wait };
  Kind kind;
  unsigned value;  // Hz for ToneStart, ms for Wait
  std::size_t stdoutAt = 0;  // how much standard output had been written by then
  bool operator==(const SoundEvent&) const = default;
};

// A key of the script: it becomes visible once the virtual clock has reached `atMs`
// and the keyboard has been asked `afterQueries` times since the key before it was read.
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
  void outText(std::string_view utf8) override;
  void outGlyph(std::uint8_t code) override;
  void outLineEnd() override;
  bool readWord(std::string& word) override;
  bool readInteger(std::int32_t& value) override;
  bool keyWaiting() override;
  std::uint16_t readKey() override;
  void startTone(unsigned frequency) override;
  void stopTone() override;
  void waitMs(unsigned milliseconds) override;
  std::uint32_t ticks() override;
  void decodingStarted() override { decoding = true; }
  bool interrupted() override { return decoding && clockMs >= interruptAtMs; }
  [[noreturn]] void exitProcess(int status) override;

  // Script.
  void setInput(std::string text) { input_ = std::move(text), inputPos_ = 0; }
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
  std::string consoleStream;  // the console window as a stream: UTF-8, four controls as bytes
  std::string stdoutText;
  std::vector<SoundEvent> sounds;
  std::uint64_t clockMs = 0;
  long keyQueries = 0;
  int blockingKeyReads = 0;
  bool decoding = false;  // the run sequence has begun decoding
  bool speakerOn = false;

  // The tones and rests in order: (Hz, ms) for a tone, (0, ms) for a silent wait.
  std::vector<std::pair<unsigned, unsigned>> toneList() const;
  std::size_t keysLeft() const { return keys_.size(); }

 private:
  int readChar() override;
  bool keyVisible() const;

  std::deque<ScriptedKey> keys_;
  long queriesSinceRead_ = 0;
  std::string input_;
  std::size_t inputPos_ = 0;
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
