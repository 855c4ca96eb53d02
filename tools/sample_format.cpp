#include "tools/sample_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tapegen {

namespace {

constexpr double kFullScale = 128;  // steps from the middle to the end of the range

constexpr std::array<std::pair<Encoding, std::string_view>, 4> kNames = {{
    {Encoding::Unsigned8, "u8"},
    {Encoding::Signed16, "s16"},
    {Encoding::Signed24, "s24"},
    {Encoding::Float32, "f32"},
}};

}  // namespace

std::string_view nameOf(Encoding encoding) {
  for (const auto& [each, name] : kNames)
    if (each == encoding) return name;
  return {};
}

std::optional<Encoding> encodingNamed(std::string_view name) {
  for (const auto& [encoding, each] : kNames)
    if (each == name) return encoding;
  return std::nullopt;
}

std::int32_t integerSample(double steps, Encoding encoding) {
  // The 8-bit code counts from the bottom of the range, and rounds there.
  if (encoding == Encoding::Unsigned8)
    return static_cast<std::int32_t>(std::clamp(std::round(kFullScale + steps), 0.0, 255.0));
  // Steps of each format per step of the 8-bit one.
  const double scale = encoding == Encoding::Signed24 ? 65536 : 256;
  const double top = kFullScale * scale;
  return static_cast<std::int32_t>(std::clamp(std::round(steps * scale), -top, top - 1));
}

float floatSample(double steps) {
  return static_cast<float>(std::clamp(steps / kFullScale, -1.0, 1.0));
}

}  // namespace tapegen
