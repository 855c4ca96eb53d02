/*
 * Writes one tab-separated line for each file and, right after it, one for each of its places.
 * Positions in the prepared signal become seconds, held within the recording's length.
 */
#include "prep/findings/labels.h"

#include <algorithm>

#include "prep/common/text.h"
#include "prep/findings/advice.h"

namespace prep {

std::string labelTrack(const Findings& f) {
  // The prepared signal may run a sample or two beyond the recording's last frame.
  const double length = static_cast<double>(f.frames) / f.rate;
  const auto line = [&](std::int64_t from, std::int64_t to, const std::string& label) {
    // The end is held to `start` or later, so no label runs backwards; `start` is clamped first
    // because it is the lower bound for the end.
    const double start = std::clamp(f.seconds(from), 0.0, length);
    return printed("%.6f\t%.6f\t%s\n", start, std::clamp(f.seconds(to), start, length),
                   label.c_str());
  };
  std::string track;
  for (std::size_t i = 0; i < f.files.size(); ++i) {
    const RecoveredFile& file = f.files[i];
    const Reading& r = file.onTape->reading;
    const std::string name = printed("file %zu", i + 1);
    track += line(r.leaderStart, r.end, name);
    for (const Place& p : file.places) {
      std::string label = name + ": " + (p.header ? "" : "bytes ") + bytesText(p);
      // The first doubt follows a space, later ones a comma.
      for (std::size_t k = 0; k < p.doubts.size(); ++k)
        label.append(k == 0 ? " " : ", ").append(textOf(p.doubts[k]).brief);
      track += line(p.position, p.end, label);
    }
  }
  return track;
}

}  // namespace prep
