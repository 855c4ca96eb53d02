// The last word on a file, over made-up readings: what the decoder reads back in the recording
// as written, what the other way read, and where the recording stops.
#include "prep/judge/judge.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "prep/findings/advice.h"
#include "prep/judge/verdict.h"

namespace {

using namespace prep;
using Bytes = std::vector<std::uint8_t>;

constexpr double kHalfCell = 12.0;

// 100 bytes behind a sync byte at 10000, 16 half cells a byte.
Reading reading(std::vector<Flaw> flaws = {}) {
  Reading r;
  r.leaderStart = 4000, r.syncEnd = 10000, r.end = 10000 + 192 * 100;
  r.bytes.resize(100);
  std::iota(r.bytes.begin(), r.bytes.end(), std::uint8_t{0});
  r.flaws = std::move(flaws);
  return r;
}

Bytes otherAt(std::initializer_list<int> at, std::size_t size = 100) {
  Bytes bytes = reading().bytes;
  bytes.resize(size);
  for (const int i : at) bytes[static_cast<std::size_t>(i)] ^= 0xFF;
  return bytes;
}

// "open_end@100 disagreement@5-20": each doubt's key and its bytes.
std::string written(const std::vector<Flaw>& doubts) {
  std::string text;
  for (const Flaw& f : doubts) {
    text += text.empty() ? "" : " ";
    text.append(textOf(f.doubt).key).append(1, '@').append(std::to_string(f.first));
    if (f.last != Flaw::kToTheEnd && f.last != f.first)
      text.append(1, '-').append(std::to_string(f.last));
  }
  return text;
}

TEST(Judge, WeighsWhatWasWrittenAndWhereTheRecordingStops) {
  const Reading r = reading();
  const std::int64_t farBehind = r.end + 10'000, justBehind = r.end + 63 * 12;
  const struct {
    const char* name;
    std::vector<Flaw> doubts;
    Bytes readBack;
    std::int64_t lastSample;
    std::string judged;
  } cases[] = {
      {"read back alike", {}, r.bytes, farBehind, ""},
      {"a byte read back otherwise", {}, otherAt({50}), farBehind, "disagreement@50"},
      {"differences close together are one place",
       {},
       otherAt({50, 54}),
       farBehind,
       "disagreement@50-54"},
      {"a difference inside a flaw is explained",
       {{Doubt::Weak, 0, 3, 8}},
       otherAt({5, 8}),
       farBehind,
       "weak@3-8"},
      {"a difference that runs past a flaw is not",
       {{Doubt::Weak, 0, 3, 8}},
       otherAt({5, 8, 9}),
       farBehind,
       "weak@3-8 disagreement@5-9"},
      {"fewer bytes read back", {}, otherAt({}, 90), farBehind, "disagreement@90"},
      {"the recording stops close behind", {}, r.bytes, justBehind, "open_end@100"},
      {"it stops on the last bit", {}, r.bytes, r.end, "open_end@100"},
      {"it stops within a byte", {}, r.bytes, r.end + 7 * 2 * 12, "open_end@100"},
      {"one open end behind the bytes, with its reason",
       {{Doubt::OpenEnd, r.end, 100}},
       r.bytes,
       justBehind,
       "open_end@100"},
      {"an open end of its own further on",
       {{Doubt::OpenEnd, r.end, 100}},
       r.bytes,
       farBehind,
       "open_end@100"},
  };
  for (const auto& c : cases) {
    const TapeFile file{kRegenerated, r, c.doubts};
    const std::vector<Flaw> doubts =
        judged(file, c.readBack, RecordingEnd{c.lastSample, kHalfCell});
    EXPECT_EQ(written(doubts), c.judged) << c.name;
    const bool recordingEnds = std::any_of(doubts.begin(), doubts.end(), [](const Flaw& f) {
      return f.doubt == Doubt::RecordingEnds;
    });
    EXPECT_EQ(recordingEnds, c.lastSample < farBehind) << c.name;
  }
}

TEST(Judge, TheFilteredWaveIsBelievedOnlyUpToShortlyBeforeItsFirstFlaw) {
  // The decoder goes wrong up to two bytes before it shows a flaw: what it reads there does not
  // make the demodulator's reading suspect, what it reads before does.
  const Reading demodulated = reading();
  const struct {
    const char* name;
    int differs;
    std::string judged;
  } cases[] = {
      {"just before its flaw", 38, ""},
      {"two bytes before", 37, ""},
      {"three bytes before", 36, "disagreement@36"},
  };
  for (const auto& c : cases) {
    Reading filtered = reading({{Doubt::Alert, 0, 39}});
    filtered.bytes[static_cast<std::size_t>(c.differs)] ^= 0xFF;
    EXPECT_EQ(written(doubtsOfDemodulated(demodulated, &filtered)), c.judged) << c.name;
  }
}

}  // namespace
