// ASCII case folding, as parameter names and command keys are matched.
#pragma once

namespace platform {

// Only the letters A to Z become a to z; every other character, those from 128 up
// included, stays as it is.
constexpr int asciiLower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace platform
