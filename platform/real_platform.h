// The platform of a real run: the console window on the controlling terminal, drawn with
// VT100 sequences, or, without a terminal, a stream on standard error; standard output
// and input on their file descriptors; the monotonic clock; the end of the process.
#pragma once

#include <chrono>
#include <memory>

#include "platform/platform.h"

namespace platform {

class RealPlatform : public Platform {
 public:
  RealPlatform();
  ~RealPlatform() override;

  void clearScreen() override;
  void setWindow(int left, int top, int right, int bottom) override;
  void consoleText(std::string_view utf8) override;
  void consoleByte(std::uint8_t code) override;
  bool stdoutOnTerminal() override;
  void outText(std::string_view utf8) override;
  void outGlyph(std::uint8_t code) override;
  void outLineEnd() override;
  void flushOutput() override;
  bool readWord(std::string& word, std::size_t longest) override;
  bool readInteger(std::int32_t& value) override;
  bool keyWaiting() override;
  std::uint16_t readKey() override;
  void discardKeys() override;
  void startTone(unsigned frequency) override;
  void stopTone() override;
  void waitMs(unsigned milliseconds) override;
  std::uint32_t ticks() override;
  void decodingStarted() override;
  bool interrupted() override;
  [[noreturn]] void exitProcess(int status) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace platform
