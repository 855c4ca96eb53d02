/*
 * Formats text through printed, on which the other two functions build.
 */
#include "prep/common/text.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace prep {

std::string printed(const char* format, ...) {
  std::va_list values, again;
  va_start(values, format);
  // Measuring the length uses up values, so the writing pass needs its own copy.
  va_copy(again, values);
  const int length = std::vsnprintf(nullptr, 0, format, values);
  std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  va_end(values);
  return text;
}

std::string clockTime(double seconds) {
  // Rounding comes before splitting so that it carries: 59.9996 gives 60000 ms and prints
  // 1:00.000, not 0:60.000.
  const long long ms = std::llround(1000.0 * std::max(seconds, 0.0));
  return printed("%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
}

std::string counted(long count, const char* thing) {
  return printed("%ld %s%s", count, thing, count == 1 ? "" : "s");
}

}  // namespace prep
