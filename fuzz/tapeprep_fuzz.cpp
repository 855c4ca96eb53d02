// The whole of tapeprep on a fuzzed recording: reading, analysis, both ways of finding the
// files, the prepared recording and the plot. Random samples never hold a leader, so the input
// can also be a script of what happens on a tape.
//
// Input: a byte of options, a byte that picks the rate, a byte that picks channels and sample
// format (0: the script), then the samples or the script.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "fuzz/fuzz_support.h"
#include "prep/cli/tapeprep.h"
#include "prep/wave/wave_format.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pairs of an event and its value, as 8-bit samples.
Bytes tapeOf(std::span<const std::uint8_t> script) {
  constexpr std::size_t kLongest = 80000;  // more than a piece of the pipeline
  Bytes samples;
  double cell = 24.0, level = 100.0, at = 0.0;
  bool last = false;
  const auto put = [&](bool bit) {
    for (; at < cell && samples.size() < kLongest; ++at)
      samples.push_back(static_cast<std::uint8_t>(
          128.5 + (last ? level : -level) *
                      std::cos((bit == last ? 2 : 1) * std::numbers::pi * at / cell)));
    at = std::max(at - cell, 0.0);
    last = bit;
  };
  for (; script.size() >= 2 && samples.size() < kLongest; script = script.subspan(2)) {
    const int value = script[1];
    switch (script[0] % 8) {
      case 0:
        for (int i = 0; i < 2 * value; ++i) put(false);
        break;
      case 1:
        samples.insert(samples.end(), static_cast<std::size_t>(value * value / 2), 128);
        break;
      case 2:
        level = std::max(value - 128, -127);
        break;
      case 3:
        cell = 2.0 + value / 4.0;
        break;
      case 4:
        samples.push_back(script[1]);
        break;
      default:
        for (int i = 7; i >= 0; --i) put((value >> i & 1) != 0);
    }
  }
  return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  constexpr double kRates[] = {22050, 44100, 8000, 768000, 1, 2147483647};
  const int options = data[0], format = data[2];
  const Bytes samples = format == 0 ? tapeOf({data + 3, size - 3}) : Bytes(data + 3, data + size);
  std::string file = prep::waveHeader(kRates[data[1] % std::size(kRates)], std::ssize(samples));
  if (format != 0) {
    const int channels = 1 + format % 4, bytes = 1 + format / 4 % 4;
    file[20] = bytes == 4 && format >= 128 ? 3 : 1;  // float or integer
    file[22] = static_cast<char>(channels);
    file[32] = static_cast<char>(channels * bytes);
    file[34] = static_cast<char>(8 * bytes);
  }
  file.append(samples.begin(), samples.end());

  static fuzz::MemoryFile recording("recording"), prepared("prepared"), plot("plot");
  recording.assign(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  prep::Options o;
  o.recording = recording.name();
  o.output = prepared.name();
  o.plot = plot.name();
  o.jobs = 1;
  o.text = (options & 1) != 0;
  o.sync = (options & 2) != 0 ? data[1] : o.sync;
  o.steps.resample = (options & 4) == 0;
  o.steps.regenerate = (options & 8) == 0;
  o.steps.mute = (options & 16) == 0;
  o.steps.undo = (options & 32) == 0;
  o.steps.envelope = o.steps.dc = (options & 64) == 0;
  prep::runTapeprep(o);
  return 0;
}
