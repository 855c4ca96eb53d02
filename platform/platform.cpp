/*
 * Sends formatted text and file names on to the installed platform, so install() must have run
 * first.
 */
#include "platform/platform.h"

#include <cstdarg>
#include <cstdio>

#include "platform/glyphs.h"

namespace platform {
namespace {

// Formats into a stack buffer, so that the texts cost no allocation.
template <typename Sink>
void formatInto(Sink sink, const char* format, std::va_list args) {
  char buffer[256];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  // A formatting error (negative) or an empty text sends nothing.
  if (length <= 0) return;
  // vsnprintf returns the untruncated length: for 300 only the 255 bytes that fit are passed on,
  // without the terminating zero.
  sink(std::string_view(buffer, static_cast<std::size_t>(length) < sizeof buffer
                                    ? static_cast<std::size_t>(length)
                                    : sizeof buffer - 1));
}

}  // namespace

void outName(std::string_view bytes) { current().outText(displayName(bytes)); }

void consolePrintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  formatInto([](std::string_view text) { current().consoleText(text); }, format, args);
  va_end(args);
}

// Adds no line end; outLineEnd() does that.
void outPrintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  formatInto([](std::string_view text) { current().outText(text); }, format, args);
  va_end(args);
}

}  // namespace platform
