// The key parser on arbitrary bytes from the terminal, with arbitrary silences between
// them. Whatever arrives, it must settle everything once the terminal has been silent
// long enough, never report a key it does not hand out, and turn an ESC that nothing
// follows into the ESC key.
//
// An input is a sequence of events: a byte is fed as it is, except 0xFE, which announces
// a silence of four times the next byte in milliseconds (0xFE 0xFE feeds 0xFE itself,
// and so does a last 0xFE).

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/key_parser.h"
#include "platform/platform.h"

namespace {

constexpr std::uint8_t kSilence = 0xFE;
constexpr std::uint8_t kEsc = 0x1B;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "key parser: %s\n", what);
  std::abort();
}

// Takes every key waiting; checks that the parser hands out exactly what it announced.
int drain(platform::KeyParser& keys, std::uint16_t& last) {
  int taken = 0;
  while (keys.hasKey()) {
    const std::uint16_t key = keys.takeKey();
    if (key == 0) fail("a key announced but none handed out");
    last = key;
    ++taken;
  }
  if (keys.takeKey() != 0) fail("a key handed out that was not announced");
  return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::KeyParser keys;
  std::uint16_t last = 0;
  bool loneEsc = false;  // the last event fed an ESC while nothing was pending
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == kSilence && i + 1 < size && data[i + 1] != kSilence) {
      const std::uint32_t ms = 4u * data[++i];
      keys.silence(ms);
      // The platform tells the same silence again as long as nothing new comes.
      const bool incomplete = keys.incomplete();
      keys.silence(ms);
      if (keys.incomplete() != incomplete) fail("the same silence told twice settles more");
      if (ms >= platform::KeyParser::kEscapeDelayMs) {
        if (keys.incomplete()) fail("a long silence left a sequence unsettled");
        if (loneEsc) {
          if (drain(keys, last) == 0 || last != platform::kKeyEsc)
            fail("an ESC that nothing followed is not the ESC key");
        }
      }
      loneEsc = false;
    } else {
      if (data[i] == kSilence && i + 1 < size) ++i;  // 0xFE 0xFE; a last 0xFE is fed too
      const std::uint8_t byte = data[i];
      loneEsc = byte == kEsc && !keys.incomplete();
      if (loneEsc) drain(keys, last);  // so that the ESC key, if it comes, is the last one
      keys.feed(byte);
    }
    if (!loneEsc && (i & 7) == 0) drain(keys, last);
  }
  keys.silence(platform::KeyParser::kEscapeDelayMs);
  if (keys.incomplete()) fail("the end of typing left a sequence unsettled");
  drain(keys, last);
  return 0;
}
