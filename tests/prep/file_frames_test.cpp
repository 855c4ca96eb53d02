// The framer: a filtered wave's files end where the demodulator framed the same file.
#include "prep/framer/file_frames.h"

#include <gtest/gtest.h>

namespace {

using namespace prep;

constexpr double kHalfCell = 10.0;

// A file of `count` bytes behind a sync byte at `sync`, two half cells a bit.
Reading fileOf(int count, std::int32_t sync = 10000) {
  Reading r;
  r.leaderStart = sync - 3000;
  r.syncEnd = sync;
  r.end = sync + 160 * count;
  r.bytes.assign(static_cast<std::size_t>(count), 0x55);
  return r;
}

Reading withAlertAt(Reading r, int byte) {
  r.flaws.push_back({Doubt::Alert, r.syncEnd + 160 * byte, byte});
  ++r.alerts;
  return r;
}

TEST(Framer, AFilteredWavesFileEndsAtTheFrameOfTheSameFile) {
  Reading echoed = fileOf(100);
  echoed.copyBehind = PrintThrough{};
  const struct {
    const char* name;
    Reading framed, filtered;
    int bytes;  // left of the filtered wave's file
    long alerts;
  } cases[] = {
      {"runs on into noise, stumbling", fileOf(100), withAlertAt(fileOf(130), 110), 100, 0},
      {"runs on cleanly: may be the file's", fileOf(100), fileOf(130), 130, 0},
      {"runs on into an echo of the file", echoed, fileOf(130), 100, 0},
      {"shorter than the frame", fileOf(100), withAlertAt(fileOf(80), 70), 80, 1},
      {"another file's sync byte", fileOf(100), withAlertAt(fileOf(130, 10000 + 90), 110), 130, 1},
      {"a sync byte that ends a little apart", fileOf(100),
       withAlertAt(fileOf(130, 10000 + 80), 110), 100, 0},
  };
  for (const auto& c : cases) {
    std::vector<Reading> filtered{c.filtered};
    endAtTheFrames(filtered, framesOf(std::vector{c.framed}), kHalfCell);
    EXPECT_EQ(filtered.front().size(), c.bytes) << c.name;
    EXPECT_EQ(filtered.front().alerts, c.alerts) << c.name;
    if (c.bytes == c.framed.size()) {
      EXPECT_EQ(filtered.front().end, c.framed.end) << c.name;
    }
  }
}

}  // namespace
