#include "platform/key_parser.h"

#include <string_view>

#include "platform/glyphs.h"

namespace platform {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// The characters of the US keyboard by scan code, unshifted and shifted; a blank where
// the key types no character of its own.
constexpr std::string_view kUnshifted =
    "  1234567890-=  qwertyuiop[]  asdfghjkl;'` \\zxcvbnm,./   ";
constexpr std::string_view kShifted = "  !@#$%^&*()_+  QWERTYUIOP{}  ASDFGHJKL:\"~ |ZXCVBNM<>?   ";
constexpr std::uint8_t kScanSpace = 0x39;

constexpr std::uint8_t scanOf(char c) {
  if (c == ' ') return kScanSpace;
  for (std::size_t scan = 0; scan < kUnshifted.size(); ++scan)
    if (kUnshifted[scan] == c || kShifted[scan] == c) return static_cast<std::uint8_t>(scan);
  return 0;
}

constexpr std::uint16_t key(std::uint8_t scan, std::uint8_t character) {
  return static_cast<std::uint16_t>(scan << 8 | character);
}

// The Cyrillic letters а to я lie on the keys of these Latin characters (the usual Russian
// layout), so a letter typed gets the scan code of the key it is on.
constexpr std::u32string_view kCyrillicKeys = U"f,dult;pbqrkvyjghcnea[wxio]sm'.z";

std::uint8_t cyrillicScan(char32_t cp) {
  if (cp == U'\u0401' || cp == U'\u0451') return scanOf('`');  // Ё, ё
  if (cp >= U'\u0410' && cp < U'\u0430') cp += 0x20;           // capitals as small letters
  if (cp >= U'\u0430' && cp < U'\u0450')
    return scanOf(static_cast<char>(kCyrillicKeys[cp - U'\u0430']));
  return 0;
}

// A character typed with Alt: the PC gives the key's scan code and no character.
std::uint16_t altKey(std::uint8_t character) {
  if (character >= '1' && character <= '9') return key(0x78 + (character - '1'), 0);
  switch (character) {
    case '0':
      return key(0x81, 0);
    case '-':
      return key(0x82, 0);
    case '=':
      return key(0x83, 0);
    case '\r':
      return key(0x1C, 0);
    case '\t':
      return key(0xA5, 0);
    case '\b':
    case 0x7F:
      return key(0x0E, 0);
    default:
      return key(static_cast<std::uint8_t>(asciiKey(character) >> 8), 0);
  }
}

// The cursor and editing keys: alone (character 0xE0), with Ctrl (0xE0), with Alt (0).
struct CursorKey {
  std::uint8_t plain, ctrl, alt;
};
constexpr CursorKey kUp{0x48, 0x8D, 0x98}, kDown{0x50, 0x91, 0xA0}, kRight{0x4D, 0x74, 0x9D},
    kLeft{0x4B, 0x73, 0x9B}, kHome{0x47, 0x77, 0x97}, kEnd{0x4F, 0x75, 0x9F},
    kPageUp{0x49, 0x84, 0x99}, kPageDown{0x51, 0x76, 0xA1}, kInsert{0x52, 0x92, 0xA2},
    kDelete{0x53, 0x93, 0xA3};

// The modifiers of a sequence: the terminal sends 1 + (1 for Shift, 2 Alt, 4 Ctrl, 8 Meta).
constexpr unsigned kShift = 1, kAlt = 2 | 8, kCtrl = 4;

std::uint16_t cursorKey(const CursorKey& k, unsigned modifiers) {
  if (modifiers & kAlt) return key(k.alt, 0);
  if (modifiers & kCtrl) return key(k.ctrl, 0xE0);
  return key(k.plain, 0xE0);  // Shift does not change these keys on a PC
}

// F1 to F12 (number 1 to 12), with their Shift, Ctrl and Alt codes.
std::uint16_t functionKey(unsigned number, unsigned modifiers) {
  unsigned low = 0x3B, high = 0x85;  // F1..F10, F11..F12
  if (modifiers & kAlt) {
    low = 0x68, high = 0x8B;
  } else if (modifiers & kCtrl) {
    low = 0x5E, high = 0x89;
  } else if (modifiers & kShift) {
    low = 0x54, high = 0x87;
  }
  const unsigned scan = number <= 10 ? low + number - 1 : high + number - 11;
  return key(static_cast<std::uint8_t>(scan), 0);
}

// The number after "ESC [" that names an editing or function key, as in "ESC [ 3 ~".
std::uint16_t tildeKey(unsigned number, unsigned modifiers) {
  switch (number) {
    case 1:
    case 7:
      return cursorKey(kHome, modifiers);
    case 2:
      return cursorKey(kInsert, modifiers);
    case 3:
      return cursorKey(kDelete, modifiers);
    case 4:
    case 8:
      return cursorKey(kEnd, modifiers);
    case 5:
      return cursorKey(kPageUp, modifiers);
    case 6:
      return cursorKey(kPageDown, modifiers);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return functionKey(number - 10, modifiers);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return functionKey(number - 11, modifiers);
    case 23:
    case 24:
      return functionKey(number - 12, modifiers);
    default:
      return 0;
  }
}

// The key of a sequence that ends in a letter: "ESC [ A", "ESC O P", "ESC [ 1 ; 5 C".
std::uint16_t letterKey(std::uint8_t final, bool ss3, unsigned modifiers) {
  switch (final) {
    case 'A':
      return cursorKey(kUp, modifiers);
    case 'B':
      return cursorKey(kDown, modifiers);
    case 'C':
      return cursorKey(kRight, modifiers);
    case 'D':
      return cursorKey(kLeft, modifiers);
    case 'H':
      return cursorKey(kHome, modifiers);
    case 'F':
      return cursorKey(kEnd, modifiers);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return functionKey(final - 'P' + 1u, modifiers);
    case 'Z':
      return key(0x0F, 0);  // Shift+Tab
    default:
      break;
  }
  if (!ss3) return 0;
  // The numeric keypad in application mode, and Ctrl with an arrow on some terminals.
  switch (final) {
    case 'M':
      return asciiKey('\r');
    case 'a':
      return cursorKey(kUp, kCtrl);
    case 'b':
      return cursorKey(kDown, kCtrl);
    case 'c':
      return cursorKey(kRight, kCtrl);
    case 'd':
      return cursorKey(kLeft, kCtrl);
    default:
      break;
  }
  constexpr std::string_view kKeypad = "*+,-./0123456789";  // ESC O j .. ESC O y
  if (final >= 'j' && final <= 'y')
    return asciiKey(static_cast<std::uint8_t>(kKeypad[final - 'j']));
  return 0;
}

}  // namespace

std::uint16_t asciiKey(std::uint8_t character) {
  switch (character) {
    case 0x00:
      return key(0x03, 0);  // Ctrl+@
    case 0x08:
    case 0x7F:  // what most terminals send for Backspace
      return key(0x0E, 0x08);
    case 0x09:
      return key(0x0F, 0x09);
    case 0x0D:
      return key(0x1C, 0x0D);
    case kEsc:
      return key(0x01, kEsc);
    case 0x1C:
      return key(scanOf('\\'), character);
    case 0x1D:
      return key(scanOf(']'), character);
    case 0x1E:
      return key(scanOf('6'), character);
    case 0x1F:
      return key(scanOf('-'), character);
    default:
      break;
  }
  if (character < 0x20) return key(scanOf(static_cast<char>('a' + character - 1)), character);
  if (character < 0x80) return key(scanOf(static_cast<char>(character)), character);
  return key(0, character);
}

int codePage866(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  for (unsigned code = 0x80; code <= 0xFF; ++code)
    if (glyphCodePoint(static_cast<std::uint8_t>(code)) == codePoint) return static_cast<int>(code);
  return -1;
}

void KeyParser::push(std::uint16_t code) {
  if (code == 0 || keyCount_ == kMaxKeys) return;
  keys_[(firstKey_ + keyCount_) % kMaxKeys] = code;
  ++keyCount_;
}

std::uint16_t KeyParser::takeKey() {
  if (keyCount_ == 0) return 0;
  const std::uint16_t code = keys_[firstKey_];
  firstKey_ = (firstKey_ + 1) % kMaxKeys;
  --keyCount_;
  return code;
}

void KeyParser::startByte(std::uint8_t byte) {
  pendingLength_ = 0;
  if (byte == kEsc) {
    pending_[pendingLength_++] = byte;
  } else if (byte < 0x80) {
    push(asciiKey(byte));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    utf8Length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    pending_[pendingLength_++] = byte;
  } else {
    push(key(0, byte));  // no UTF-8: a terminal of one byte a character, taken as it is
  }
}

void KeyParser::feed(std::uint8_t byte) {
  if (skipping_) {
    if (byte >= 0x20 && byte <= 0x3F) return;
    skipping_ = false;
    if (byte >= 0x40 && byte <= 0x7E) return;
  }
  if (pendingLength_ == 0) return startByte(byte);

  if (pending_[0] != kEsc) {  // inside a UTF-8 character
    if ((byte & 0xC0) != 0x80) {
      settle();
      return startByte(byte);
    }
    pending_[pendingLength_++] = byte;
    if (pendingLength_ == utf8Length_) finishUtf8();
    return;
  }

  if (pendingLength_ == 1) {  // right after ESC
    if (byte == '[' || byte == 'O') {
      pending_[pendingLength_++] = byte;
    } else if (byte == kEsc) {
      push(asciiKey(kEsc));  // the first ESC stood alone; the second may begin a sequence
    } else if (byte < 0x80) {
      pendingLength_ = 0;
      push(altKey(byte));
    } else {
      push(asciiKey(kEsc));
      startByte(byte);
    }
    return;
  }

  const bool linuxFunctionKey = pendingLength_ == 2 && pending_[1] == '[' && byte == '[';
  const bool parameter = byte >= 0x20 && byte <= 0x3F;
  const bool final = byte >= 0x40 && byte <= 0x7E;
  if (!linuxFunctionKey && !parameter && !final) {
    pendingLength_ = 0;  // a sequence broken off is no key; the byte starts afresh
    return startByte(byte);
  }
  if (pendingLength_ == kMaxSequence) {
    // Longer than any key sends: dropped whole, up to its final byte.
    pendingLength_ = 0;
    skipping_ = !final;
    return;
  }
  pending_[pendingLength_++] = byte;
  if (final && !linuxFunctionKey) finishEscape(byte);
}

void KeyParser::finishEscape(std::uint8_t final) {
  const bool ss3 = pending_[1] == 'O';
  std::uint16_t code = 0;
  if (!ss3 && pending_[2] == '[') {
    // The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
    if (pendingLength_ == 4 && final >= 'A' && final <= 'E')
      code = functionKey(final - 'A' + 1u, 0);
  } else {
    // Up to two numbers: the key and its modifiers ("ESC [ 15 ; 5 ~").
    unsigned numbers[2] = {0, 0};
    std::size_t count = 0;
    bool valid = true;
    for (std::size_t i = 2; i + 1 < pendingLength_ && valid; ++i) {
      const std::uint8_t c = pending_[i];
      if (c >= '0' && c <= '9') {
        if (count == 0) count = 1;
        if (count <= 2 && numbers[count - 1] < 1000)
          numbers[count - 1] = numbers[count - 1] * 10 + (c - '0');
      } else if (c == ';') {
        if (count == 0) count = 1;
        ++count;
      } else {
        valid = false;  // private sequences ("ESC [ ? ...", mouse reports) are no keys
      }
    }
    if (valid && count <= 2) {
      // SS3 puts a lone modifier before the letter ("ESC O 5 A"); CSI puts it second.
      const unsigned modifierNumber = ss3 ? numbers[count == 2 ? 1 : 0] : numbers[1];
      const unsigned modifiers = modifierNumber > 1 ? modifierNumber - 1 : 0;
      switch (final) {
        case '~':
          code = ss3 ? 0 : tildeKey(numbers[0], modifiers);
          break;
        case '^':  // the rxvt family marks Ctrl, Shift and both in the final byte
          code = ss3 ? 0 : tildeKey(numbers[0], kCtrl);
          break;
        case '$':
          code = ss3 ? 0 : tildeKey(numbers[0], kShift);
          break;
        case '@':
          code = ss3 ? 0 : tildeKey(numbers[0], kCtrl | kShift);
          break;
        default:
          code = letterKey(final, ss3, modifiers);
      }
    }
  }
  pendingLength_ = 0;
  push(code);
}

void KeyParser::finishUtf8() {
  std::size_t pos = 0;
  const char32_t cp = nextCodePoint(
      std::string_view(reinterpret_cast<const char*>(pending_.data()), pendingLength_), pos);
  const int code = cp == U'\uFFFD' || pos != pendingLength_ ? -1 : codePage866(cp);
  // A character that the tape's page lacks has no key on the keyboard: nothing is typed.
  if (code >= 0) push(key(cyrillicScan(cp), static_cast<std::uint8_t>(code)));
  pendingLength_ = 0;
}

void KeyParser::settle() {
  skipping_ = false;
  if (pendingLength_ == 0) return;
  if (pending_[0] == kEsc) {
    if (pendingLength_ == 1) push(asciiKey(kEsc));
    if (pendingLength_ == 2) push(altKey(pending_[1]));  // Alt+[ or Alt+O
    // A sequence cut short is no key.
  } else {
    for (std::size_t i = 0; i < pendingLength_; ++i) push(key(0, pending_[i]));
  }
  pendingLength_ = 0;
}

void KeyParser::silence(std::uint32_t ms) {
  if (ms >= kEscapeDelayMs) settle();
}

}  // namespace platform
