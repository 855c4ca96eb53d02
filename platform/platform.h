// The program's only door to the world: the console window, standard output and input,
// the keyboard, the speaker, the clock and the end of the process.
//
// The program installs the realisation that meets the real terminal; the tests install
// one with a virtual screen, scripted keys and input, recorded tones and a virtual clock.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace platform {

// Key codes as a PC keyboard delivers them: scan code in the high byte, character in the low.
inline constexpr std::uint8_t kEscCharacter = 0x1B;
inline constexpr std::uint16_t kKeyEsc = 0x0100 | kEscCharacter;
inline constexpr std::uint16_t kKeyEnter = 0x1C0D;

// Every way a run ends uses this exit status, so it tells nothing about the run.
inline constexpr int kExitStatus = 255;

// The tick clock counts 18.2 ticks a second, 182 in ten.
inline constexpr std::uint64_t kTicksPerTenSeconds = 182;
inline constexpr double kTicksPerSecond = kTicksPerTenSeconds / 10.0;
// The whole ticks in a span of time.
constexpr std::uint32_t ticksIn(std::uint64_t microseconds) {
  return static_cast<std::uint32_t>(microseconds * kTicksPerTenSeconds / 10'000'000);
}

class Platform {
 public:
  virtual ~Platform() = default;

  // Console window.
  virtual void clearScreen() = 0;
  virtual void setWindow(int left, int top, int right, int bottom) = 0;
  // The system's own text (UTF-8); "\r", "\n", "\b" and "\a" act as on the screen.
  virtual void consoleText(std::string_view utf8) = 0;
  // A byte that comes from the data, an 866 code.
  virtual void consoleByte(std::uint8_t code) = 0;

  // Standard output, line by line.
  // Whether standard output is the terminal that shows the console window, so that
  // clearing the screen also wipes what standard output had shown.
  virtual bool stdoutOnTerminal() { return false; }
  virtual void outText(std::string_view utf8) = 0;
  // A byte from the data on standard output: always its glyph, control codes included.
  virtual void outGlyph(std::uint8_t code) = 0;
  // Ends the line and flushes it.
  virtual void outLineEnd() = 0;

  // Sends on the text gathered for the console window and standard output, so that it
  // shows while decoding runs. The keyboard poll calls it whenever it looks at the
  // keyboard; a realisation that gathers text into large writes may keep it a few
  // milliseconds more.
  virtual void flushOutput() = 0;

  // Standard input; standard output is flushed before it is read. A word is read to at
  // most `longest` bytes, the rest of it is not taken (see InputReader::readWord).
  virtual bool readWord(std::string& word, std::size_t longest) = 0;
  virtual bool readInteger(std::int32_t& value) = 0;

  // Keyboard. Whether a key is waiting: a question and nothing else, the key stays
  // waiting. A keyboard that is costly to look at may answer from what it saw a moment ago.
  virtual bool keyWaiting() = 0;
  // The next key, waiting for it.
  virtual std::uint16_t readKey() = 0;
  // Throws away every key typed so far, looking at the keyboard itself; never waits.
  // From the first discard or key read on, a terminal hands over keys one by one,
  // unechoed, except while standard input is read.
  virtual void discardKeys() = 0;

  // Speaker, wait and clock.
  virtual void startTone(unsigned frequency) = 0;
  virtual void stopTone() = 0;
  virtual void waitMs(unsigned milliseconds) = 0;
  // Ticks (kTicksPerSecond) since the program started.
  virtual std::uint32_t ticks() = 0;

  // The run sequence tells when decoding begins: from then on an interrupt (Ctrl+C, a
  // termination, a hang-up) ends the run with its summary instead of the process.
  virtual void decodingStarted() {}
  // The operator has interrupted the decoding. keyWaiting() then reports a key, so that
  // the keyboard poll looks here and ends the run; a blocking key read returns ESC.
  virtual bool interrupted() { return false; }

  [[noreturn]] virtual void exitProcess(int status) = 0;
};

namespace detail {
inline Platform* installed = nullptr;
}

inline void install(Platform& realisation) { detail::installed = &realisation; }
inline Platform& current() { return *detail::installed; }

// Shorthands for the calls the rooms make most.
inline void console(std::string_view utf8) { current().consoleText(utf8); }
inline void out(std::string_view utf8) { current().outText(utf8); }
inline void outLineEnd() { current().outLineEnd(); }
inline void outLine(std::string_view utf8) {
  current().outText(utf8);
  current().outLineEnd();
}
// A file or parameter name as the user gave it, on standard output: its control characters
// and the bytes that are no UTF-8 shown as glyphs (see displayName in platform/glyphs.h).
void outName(std::string_view bytes);

// Ends the process; a realisation that came back would be a fault, not a way on.
[[noreturn]] inline void exitProcess(int status) {
  current().exitProcess(status);
  std::abort();
}

// Formatted text into a small buffer on the stack, for numbers inside the system's texts.
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void outPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
