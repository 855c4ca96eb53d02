/*
 * Maps code page 866 bytes to code points by ranges and tables, and converts between code points
 * and UTF-8 both ways. The UTF-8 forms of all 256 glyphs are worked out once, at the first lookup,
 * and glyphUtf8 then only returns views of them. displayName joins both directions: it decodes a
 * name, replaces its control codes and encodes the rest again.
 */
#include "platform/glyphs.h"

#include <array>

namespace platform {
namespace {

constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// 0xB0 to 0xDF: shades, box drawing and blocks.
constexpr std::array<char32_t, 48> kDrawingGlyphs = {
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580'};

// 0xF0 to 0xFF.
constexpr std::array<char32_t, 16> kTailGlyphs = {
    U'\u0401', U'\u0451', U'\u0404', U'\u0454', U'\u0407', U'\u0457', U'\u040E', U'\u045E',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u2116', U'\u00A4', U'\u25A0', U'\u00A0'};

// The tests run in rising order, so each subtraction stays inside its table or alphabet. The small
// letters are split around the drawing glyphs: 0xAF gives U+043F and 0xE0 goes on with U+0440.
constexpr char32_t computeGlyph(unsigned code) {
  if (code < 0x20) return kControlGlyphs[code];
  if (code < 0x7F) return static_cast<char32_t>(code);
  if (code == 0x7F) return U'\u2302';
  if (code < 0xB0) return U'\u0410' + (code - 0x80);  // А..Я, а..п
  if (code < 0xE0) return kDrawingGlyphs[code - 0xB0];
  if (code < 0xF0) return U'\u0440' + (code - 0xE0);  // р..я
  return kTailGlyphs[code - 0xF0];
}

// The bytes carry no terminating zero; only the first `length` of them count.
struct Utf8Glyph {
  char bytes[4];
  std::uint8_t length;
};

struct GlyphTables {
  std::array<Utf8Glyph, 256> utf8{};
  GlyphTables() {
    for (unsigned code = 0; code < 256; ++code) {
      std::string encoded;
      appendUtf8(encoded, computeGlyph(code));
      utf8[code].length = static_cast<std::uint8_t>(encoded.size());
      encoded.copy(utf8[code].bytes, encoded.size());
    }
  }
};

// Built at the first call and not changed afterwards, so views into it stay valid when later
// glyphs are looked up.
const GlyphTables& tables() {
  static const GlyphTables instance;
  return instance;
}

}  // namespace

char32_t glyphCodePoint(std::uint8_t code) { return computeGlyph(code); }

std::string_view glyphUtf8(std::uint8_t code) {
  const Utf8Glyph& glyph = tables().utf8[code];
  return {glyph.bytes, glyph.length};
}

// The lead byte tells the length and each later byte carries six bits: U+2022 becomes E2 80 A2.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Only U+0020 is trimmed, so a no-break space at the end stays; a row of blanks gives an empty
// string.
std::string rowUtf8(std::u32string_view cells) {
  std::size_t end = cells.size();
  while (end > 0 && cells[end - 1] == U' ') --end;
  std::string text;
  for (std::size_t c = 0; c < end; ++c) appendUtf8(text, cells[c]);
  return text;
}

// The caller must make sure that `pos` is inside the text. Only the lead byte is consumed at
// first; `pos` moves over the others once the whole sequence has proved valid, so after a bad one
// the next call starts at the byte behind the lead.
char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, least = 0x10000;
  } else {
    return U'\uFFFD';
  }
  std::size_t p = pos;
  for (int i = 0; i < extra; ++i, ++p) {
    if (p >= text.size() || (static_cast<unsigned char>(text[p]) & 0xC0) != 0x80) return U'\uFFFD';
    cp = (cp << 6) | (static_cast<unsigned char>(text[p]) & 0x3F);
  }
  // `least` rejects forms longer than needed: C0 80 decodes to 0, which is below 0x80. Surrogates
  // are no characters either.
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return U'\uFFFD';
  pos = p;
  return cp;
}

std::string displayName(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    // A stray byte such as 0x9B already comes back as U+FFFD, so the C1 test below meets only
    // controls encoded in two bytes, such as C2 9B.
    const char32_t cp = nextCodePoint(bytes, pos);
    if (cp < 0x20 || cp == 0x7F)
      shown += glyphUtf8(static_cast<std::uint8_t>(cp));
    else if (cp >= 0x80 && cp <= 0x9F)
      appendUtf8(shown, U'\uFFFD');
    else
      appendUtf8(shown, cp);
  }
  return shown;
}

}  // namespace platform
