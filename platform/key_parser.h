// Turns the bytes a terminal sends for typed keys into the 16-bit codes of a PC keyboard:
// scan code in the high byte, character in the low byte.
//
// The parser reads no clock and does no I/O: the caller feeds it the bytes as they come
// and tells it how long the terminal has been silent since the last one. The escape
// sequence of a cursor or function key becomes one key; an ESC that nothing follows
// within kEscapeDelayMs is the ESC key. ESC followed at once by a printable character is
// that character with Alt, as a terminal sends it. UTF-8 characters become their code of
// code page 866, so a Cyrillic letter typed is the letter of the tape's character set.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform {

class KeyParser {
 public:
  // Terminals send a whole sequence at once; a human never types ESC and the next key
  // this close together.
  static constexpr std::uint32_t kEscapeDelayMs = 30;

  void feed(std::uint8_t byte);
  // The terminal has sent nothing for `ms` since the last byte fed: an ESC or an
  // unfinished sequence that has waited kEscapeDelayMs is settled.
  void silence(std::uint32_t ms);

  // Part of a sequence has come and its rest, or the silence that settles it, is awaited.
  bool incomplete() const { return pendingLength_ != 0 || skipping_; }
  bool hasKey() const { return keyCount_ != 0; }
  // The oldest key not taken yet; 0 when there is none.
  std::uint16_t takeKey();
  // Forgets every key not taken and any sequence begun.
  void clear() { *this = KeyParser{}; }

 private:
  void push(std::uint16_t key);
  void settle();
  void finishEscape(std::uint8_t final);
  void finishUtf8();
  void startByte(std::uint8_t byte);

  // Enough for the longest sequence a key sends ("ESC [ 1 5 ; 5 ~" and the like);
  // anything longer is no key and is dropped.
  static constexpr std::size_t kMaxSequence = 16;
  std::array<std::uint8_t, kMaxSequence> pending_{};
  std::size_t pendingLength_ = 0;
  std::size_t utf8Length_ = 0;  // the length a UTF-8 character in `pending_` announced
  bool skipping_ = false;       // inside an overlong sequence, waiting for its final byte

  // Keys typed while the program is busy wait here, in the order typed. A PC keyboard
  // buffer holds 15; past this many the keys typed last are dropped.
  static constexpr std::size_t kMaxKeys = 256;
  std::array<std::uint16_t, kMaxKeys> keys_{};
  std::size_t firstKey_ = 0;
  std::size_t keyCount_ = 0;
};

// The PC key code of a character typed alone: its scan code on a US keyboard and the
// character (Enter, Backspace, Tab, control characters included).
std::uint16_t asciiKey(std::uint8_t character);

// The code of code page 866 for a character, or -1 when that page has none.
int codePage866(char32_t codePoint);

}  // namespace platform
