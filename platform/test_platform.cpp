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

void TestPlatform::consoleText(std::string_view utf8) {
  screen.writeText(utf8);
  appendConsoleText(consoleStream, utf8);
}

void TestPlatform::consoleByte(std::uint8_t code) {
  screen.writeDataByte(code);
  appendConsoleByte(consoleStream, code);
}

void TestPlatform::outText(std::string_view utf8) {
  stdoutText += utf8;
  if (stdoutOnScreen) screen.writeLineText(utf8);
}

void TestPlatform::outGlyph(std::uint8_t code) {
  stdoutText += glyphUtf8(code);
  if (stdoutOnScreen) screen.putGlyph(glyphCodePoint(code));
}

void TestPlatform::outLineEnd() { outText("\n"); }

int TestPlatform::readChar() {
  if (inputPos_ >= input_.size()) return -1;
  return static_cast<unsigned char>(input_[inputPos_++]);
}

bool TestPlatform::readWord(std::string& word) { return reader_.readWord(word); }

bool TestPlatform::readInteger(std::int32_t& value) {
  if (interrupted()) return value = 0, false;  // the read was broken off
  return reader_.readInteger(value);
}

bool TestPlatform::keyVisible() const {
  return !keys_.empty() && clockMs >= keys_.front().atMs &&
         queriesSinceRead_ >= keys_.front().afterQueries;
}

bool TestPlatform::keyWaiting() {
  ++keyQueries;
  ++queriesSinceRead_;
  return interrupted() || keyVisible();
}

std::uint16_t TestPlatform::readKey() {
  ++blockingKeyReads;
  // An interrupt that comes before the next key breaks the wait off as ESC.
  if (decoding && interruptAtMs != UINT64_MAX &&
      (keys_.empty() || interruptAtMs <= std::max(clockMs, keys_.front().atMs))) {
    clockMs = std::max(clockMs, interruptAtMs);
    return kKeyEsc;
  }
  if (keys_.empty()) return kKeyEnter;  // as without a keyboard: never ESC, never a hang
  // A blocking read waits for the key: the virtual clock moves on to it.
  if (clockMs < keys_.front().atMs) clockMs = keys_.front().atMs;
  const std::uint16_t code = keys_.front().code;
  keys_.pop_front();
  queriesSinceRead_ = 0;
  return code;
}

void TestPlatform::startTone(unsigned frequency) {
  speakerOn = true;
  sounds.push_back({SoundEvent::Kind::ToneStart, frequency, stdoutText.size()});
}

void TestPlatform::stopTone() {
  speakerOn = false;
  sounds.push_back({SoundEvent::Kind::ToneStop, 0, stdoutText.size()});
}

void TestPlatform::waitMs(unsigned milliseconds) {
  clockMs += milliseconds;
  sounds.push_back({SoundEvent::Kind::Wait, milliseconds, stdoutText.size()});
}

std::uint32_t TestPlatform::ticks() { return static_cast<std::uint32_t>(clockMs * 182 / 10000); }

void TestPlatform::exitProcess(int status) { throw ProcessExit{status}; }

std::vector<std::pair<unsigned, unsigned>> TestPlatform::toneList() const {
  std::vector<std::pair<unsigned, unsigned>> list;
  unsigned sounding = 0;
  for (const SoundEvent& event : sounds) {
    switch (event.kind) {
      case SoundEvent::Kind::ToneStart:
        sounding = event.value;
        break;
      case SoundEvent::Kind::ToneStop:
        sounding = 0;
        break;
      case SoundEvent::Kind::Wait:
        list.emplace_back(sounding, event.value);
        break;
    }
  }
  return list;
}

}  // namespace platform
