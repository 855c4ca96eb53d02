// Small pieces of text that the report, the JSON and the plot share.
#pragma once

#include <string>

namespace prep {

[[gnu::format(printf, 1, 2)]] std::string printed(const char* format, ...);

// A time in the recording: m:ss.mmm.
std::string clockTime(double seconds);

// "1 file", "2 files".
std::string counted(long count, const char* thing);

}  // namespace prep
