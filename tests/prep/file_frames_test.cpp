// The framer: a filtered wave's files end where the demodulator framed the same file.
#include "prep/framer/file_frames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace prep;

constexpr double kHalfCell = 10.0;

// A file of `count` bytes behind a sync byte at `sync`, two half cells a bit.
Reading fileOf(int count, std::int32_t sync = 10000) {
  Reading r;
  r.leaderStart = sync - 3000;
  r.syncEnd = sync;
  r.leaderBits = 256;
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

// Each file of the tape: "D" where the demodulator framed it, then its sync byte's end, the
// filtered waves that read it ("a", "b") and its doubts' first bytes.
std::string filesOf(const std::vector<Reading>& demodulated, const std::vector<Reading>& a,
                    const std::vector<Reading>& b) {
  const Setting first{}, second{Setting::Way::Filtered, 0.0, 100.0};
  std::vector<FilteredReading> filtered;
  for (const Reading& r : a) filtered.push_back({&first, &r});
  for (const Reading& r : b) filtered.push_back({&second, &r});
  std::string text;
  for (const FramedFile& file : filesOfTheTape(demodulated, filtered, kHalfCell)) {
    std::string words;
    const auto say = [&](const char* word, std::int32_t number) {
      words.append(words.empty() ? "" : " ").append(word).append(std::to_string(number));
    };
    if (file.demodulated != nullptr) say("D", file.demodulated->syncEnd);
    for (const FilteredReading& r : file.filtered)
      words.append(words.empty() ? "" : " ")
          .append(r.setting == &first ? "a" : "b")
          .append(file.demodulated != nullptr ? "" : std::to_string(r.reading->syncEnd));
    for (const Flaw& doubt : file.doubts)
      say(doubt.doubt == Doubt::OpenEnd     ? "open end@"
          : doubt.doubt == Doubt::OpenStart ? "open start@"
                                            : "disagreement@",
          doubt.first);
    text.append(text.empty() ? "" : " | ").append(words);
  }
  return text;
}

TEST(Framer, DecidesTheFilesOfTheTapeForEveryWayOfReadingIt) {
  // The frame: a leader from 7000, the sync byte to 10000, 100 bytes to 26000.
  const std::vector<Reading> framed{fileOf(100)};
  // Behind it: a leader from 26500 (500 samples on), or from 28570 (farther than the 2560 that
  // a leader may reach).
  Reading rest = fileOf(20, 29500), next = rest, later = fileOf(20, 31570), paused = fileOf(100);
  rest.leaderBits = later.leaderBits = 100;
  paused.ending = FileEnd::Gap;
  const struct {
    const char* name;
    std::vector<Reading> demodulated, a, b;
    std::string files;
  } cases[] = {
      {"the frame's own", framed, {fileOf(100)}, {fileOf(90, 10000 - 80)}, "D10000 a b"},
      {"a sync byte farther apart", framed, {fileOf(100, 10000 + 90)}, {}, "D10000"},
      {"no frame near", framed, {fileOf(50, 40000)}, {}, "D10000 | a40000"},
      {"read by two waves alike",
       framed,
       {fileOf(50, 40050)},
       {fileOf(50, 40000)},
       "D10000 | a40050 b40000"},
      {"at a dropout in the frame", framed, {fileOf(20, 15000)}, {}, "D10000"},
      {"in the frame's leader", framed, {fileOf(4, 7000 - 2560)}, {}, "D10000"},
      {"before the leader", framed, {fileOf(4, 7000 - 2570)}, {}, "a4430 | D10000"},
      {"less than a header", framed, {fileOf(3, 40000)}, {}, "D10000"},
      {"one stretch, two sync bytes",
       framed,
       {fileOf(50, 40000)},
       {fileOf(30, 45000)},
       "D10000 | a40000"},
      // The demodulator missed the sync byte and took one in the data for a file's.
      {"reads on cleanly through the frame's sync byte",
       {fileOf(70, 15000)},
       {fileOf(100)},
       {},
       "a10000 disagreement@0"},
      {"and with an alert", {fileOf(70, 15000)}, {withAlertAt(fileOf(100), 50)}, {}, "D15000"},
      {"nothing framed", {}, {fileOf(100)}, {fileOf(100)}, "a10000 b10000"},
      // A dropout, then equal bytes and the sync byte in the data: the rest of the file before.
      {"close behind, a shorter leader",
       {fileOf(100), rest},
       {},
       {},
       "D10000 open end@100 | D29500 open start@0"},
      {"behind a pause", {paused, rest}, {}, {}, "D10000 | D29500"},
      {"the same leader", {fileOf(100), next}, {}, {}, "D10000 | D29500"},
      {"farther than a leader reaches", {fileOf(100), later}, {}, {}, "D10000 | D31570"},
  };
  for (const auto& c : cases) EXPECT_EQ(filesOf(c.demodulated, c.a, c.b), c.files) << c.name;
}

}  // namespace
