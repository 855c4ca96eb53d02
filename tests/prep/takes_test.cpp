// Takes of a tape merged, over made-up readings: bits with their odds, some weak, some turned,
// some slipped, files missing at either end of a take.
#include "prep/merge/takes.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>

namespace {

using namespace prep;
using Bytes = std::vector<std::uint8_t>;

constexpr float kStrong = 100.0f, kFaint = 2.0f;

Bytes data(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// A take's reading of `bytes`, every bit strong; 16 samples a byte behind a sync byte at 1000.
struct Made {
  Bytes bytes;
  std::vector<bool> bits;
  std::vector<float> odds;
  std::vector<Flaw> doubts;

  explicit Made(Bytes b) : bytes(std::move(b)) {
    for (std::size_t i = 0; i < 8 * bytes.size(); ++i) {
      bits.push_back((bytes[i / 8] >> (7 - i % 8) & 1) != 0);
      odds.push_back(bits.back() ? kStrong : -kStrong);
    }
  }
  // The bits [from, to) at these odds for what they are (below 0: turned).
  Made& faint(std::size_t from, std::size_t to, float odds_ = kFaint) {
    for (std::size_t i = from; i < to; ++i) odds[i] = bits[i] ? odds_ : -odds_;
    return *this;
  }
  // A bit more at `at`, as a clock that slipped makes one, and the last bit lost.
  Made& extraBit(std::size_t at) {
    odds.insert(odds.begin() + static_cast<std::ptrdiff_t>(at), kFaint);
    odds.pop_back();
    return *this;
  }
  Made& doubt(Flaw flaw) {
    doubts.push_back(flaw);
    return *this;
  }
  TakeFile file(std::int32_t sync = 1000, bool withOdds = true) const {
    TakeFile f;
    Reading& r = f.reading;
    r.syncEnd = sync, r.leaderStart = sync - 600;
    Bytes b(bytes.size());
    for (std::size_t i = 0; i < odds.size(); ++i)
      b[i / 8] = static_cast<std::uint8_t>(b[i / 8] << 1 | (odds[i] > 0));
    r.bytes = b;
    for (std::int32_t i = 1; i <= r.size(); ++i) r.byteEnds.push_back(sync + 16 * i);
    r.end = r.byteEnds.back();
    if (withOdds) r.odds = std::make_shared<const prep::BitOdds>(odds);
    f.doubts = doubts;
    return f;
  }
};

Take take(std::vector<TakeFile> files) { return {1.0, std::move(files)}; }

// "weak@3-4{1,2}": each doubt's kind, bytes and takes (counting from 1).
std::string written(const std::vector<Flaw>& doubts) {
  static const char* const kKeys[] = {"weak",       "clock_lost",     "miscounted",    "weak_sync",
                                      "alert",      "marginal",       "disagreement",  "open_end",
                                      "open_start", "recording_ends", "takes_disagree"};
  std::ostringstream text;
  for (const Flaw& f : doubts) {
    if (&f != &doubts.front()) text << ' ';
    text << kKeys[static_cast<int>(f.doubt)] << '@' << f.first;
    if (f.last == Flaw::kToTheEnd)
      text << "-end";
    else if (f.last != f.first)
      text << '-' << f.last;
    if (f.takes == 0) continue;
    const char* comma = "{";
    for (int t = 0; t < 32; ++t)
      if ((f.takes >> t & 1) != 0) text << std::exchange(comma, ",") << t + 1;
    text << '}';
  }
  return text.str();
}

struct Case {
  const char* name;
  std::vector<Made> takes;
  std::string doubts;  // of the merge
  bool exact = true;
};

TEST(Takes, EachBitIsDecidedByTheOddsOfAllTakes) {
  const Bytes file = data(40, 1);
  const Made sure(file);
  // A sound card that played a byte's worth of samples twice, where the wave met itself.
  Bytes twice = file;
  twice.insert(twice.begin() + 20, file[19]);
  const std::vector<Case> cases = {
      {"weak in other places", {Made(file).faint(20, 60, -kFaint), Made(file).faint(100, 140)}, ""},
      {"weak in one take, turned faintly in the other",
       {Made(file).faint(20, 30, 5.0f * kFaint), Made(file).faint(20, 30, -kFaint)},
       ""},
      {"weak at one place in both",
       {Made(file).faint(80, 81, -kFaint), Made(file).faint(80, 81, kFaint / 2)},
       "weak@9-10{1,2}",
       false},
      {"one take of three sure of another bit",
       {sure, sure, Made(file).faint(50, 51, -kStrong)},
       "takes_disagree@6{3}"},
      {"a take that slipped a bit where it was weak is realigned",
       {sure, Made(file).faint(96, 112).extraBit(104).faint(240, 320)},
       ""},
      {"a slip where the other take is weak too is said",
       {Made(file).faint(100, 106), Made(file).faint(96, 112).extraBit(104)},
       "clock_lost@11-15{1,2} weak@12-13{1,2}"},
      {"a take with a byte more where both are sure: nobody knows which one is right",
       {sure, Made(twice)},
       "takes_disagree@15-end{1,2} weak@18 takes_disagree@18{1,2}",
       false},
      {"the same, the take with the byte more first",
       {Made(twice), sure},
       "takes_disagree@16-end{1,2}",
       false},
      {"the count lost in every take: the merge on the bits of one of them",
       {Made(file).doubt({Doubt::ClockLost, 0, 20}), Made(file).doubt({Doubt::ClockLost, 0, 25})},
       "clock_lost@20-end{1}"},
      {"the count lost in one take only: the other vouches for it",
       {sure, Made(file).doubt({Doubt::ClockLost, 0, 20})},
       ""},
      {"a filtered wave's alert: the bytes come from the other take",
       {Made(file).faint(8 * 12, 8 * 14, 4 * kFaint), Made(file).doubt({Doubt::Alert, 0, 12, 13})},
       ""},
  };
  for (const Case& c : cases) {
    std::vector<Take> takes;
    for (std::size_t t = 0; t < c.takes.size(); ++t)
      takes.push_back(take({c.takes[t].file(1000, c.takes[t].doubts.empty())}));
    const MergedTape merged = mergeTakes(takes);
    ASSERT_EQ(merged.files.size(), 1u) << c.name;
    EXPECT_EQ(written(merged.files[0].doubts), c.doubts) << c.name;
    EXPECT_EQ(merged.files[0].reading.bytes == file, c.exact) << c.name;
    EXPECT_TRUE(merged.differ.empty()) << c.name;
  }
}

TEST(Takes, FilesAreMatchedInOrderThoughATakeBeginsLateOrStopsEarly) {
  const Bytes a = data(30, 1), b = data(30, 2), c = data(30, 3);
  // The first take misses the first file, the second the last; the second runs behind.
  const MergedTape merged = mergeTakes(
      {take({Made(b).file(5000), Made(c).file(9000)}),
       {2.0, {Made(a).file(2000), Made(b).file(2 * 7000), Made(c).faint(0, 240).file(2 * 11000)}}});
  ASSERT_EQ(merged.files.size(), 3u);
  using In = std::vector<std::size_t>;
  constexpr std::size_t kNone = MergedFile::kNone;
  EXPECT_EQ(merged.files[0].in, (In{kNone, 0}));
  EXPECT_EQ(merged.files[1].in, (In{0, 1}));
  EXPECT_EQ(merged.files[2].in, (In{1, 2}));
  EXPECT_EQ(merged.files[0].reading.bytes, a);
  EXPECT_EQ(merged.files[2].reading.bytes, c);
  EXPECT_EQ(merged.files[2].doubts.size(), 0u);
  ASSERT_TRUE(merged.offsets[1]);
  EXPECT_DOUBLE_EQ(*merged.offsets[1], 2000.0);  // in seconds, at a rate of 1 and 2
  // The file only the second take has lies in the first take's time.
  EXPECT_EQ(merged.files[0].reading.syncEnd, 1000 - 2000);
  EXPECT_TRUE(merged.differ.empty());
}

TEST(Takes, AFileIsAsLongAsTheTakesThatEndAsAFileDoes) {
  const Bytes file = data(40, 4);
  Bytes cut(file.begin(), file.begin() + 30);
  const Flaw open{Doubt::OpenEnd, 0, 30};
  const Flaw ends{Doubt::RecordingEnds, 0, 40};
  struct Row {
    const char* name;
    std::vector<Made> takes;
    std::size_t bytes;
    std::string doubts;
  };
  const std::vector<Row> rows = {
      {"one take cut short", {Made(cut).doubt(open), Made(file)}, 40, ""},
      {"both open",
       {Made(cut).doubt(open), Made(file).doubt(ends)},
       40,
       "recording_ends@40-end{2}"},
      {"a take that ends cleanly but shorter",
       {Made(cut), Made(file)},
       40,
       "takes_disagree@30-end{1}"},
  };
  for (const Row& row : rows) {
    std::vector<Take> takes;
    for (const Made& m : row.takes) takes.push_back(take({m.file()}));
    const MergedTape merged = mergeTakes(takes);
    ASSERT_EQ(merged.files.size(), 1u) << row.name;
    EXPECT_EQ(merged.files[0].reading.size(), static_cast<std::int32_t>(row.bytes)) << row.name;
    EXPECT_EQ(written(merged.files[0].doubts), row.doubts) << row.name;
  }
}

TEST(Takes, TakesOfOtherTapesAreToldApart) {
  const Bytes a = data(40, 5), b = data(40, 6);
  // The same files but one, which differs from its tenth byte on; and tapes of other files.
  Bytes changed = b;
  for (std::size_t i = 10; i < changed.size(); ++i) changed[i] ^= 0x5A;
  const MergedTape oneDiffers = mergeTakes({take({Made(a).file(), Made(b).file(5000)}),
                                            take({Made(a).file(), Made(changed).file(5000)})});
  ASSERT_EQ(oneDiffers.differ.size(), 1u);
  EXPECT_EQ(oneDiffers.differ[0].file, 1u);
  EXPECT_EQ(oneDiffers.differ[0].take, 1u);
  EXPECT_NEAR(oneDiffers.differ[0].byte, 10, 8);
  const MergedTape other = mergeTakes({take({Made(a).file()}), take({Made(b).file()})});
  EXPECT_FALSE(other.differ.empty());

  // Files that are alike for a long stretch and then part are of one tape: a take lost three
  // bytes' worth of samples there. Nobody knows which take is right: the merge follows one of
  // them, in doubt from where they part to the end.
  const Bytes whole = data(300, 7);
  Bytes lost = whole;
  lost.erase(lost.begin() + 200, lost.begin() + 203);
  const MergedTape parted = mergeTakes({take({Made(whole).file()}), take({Made(lost).file()})});
  EXPECT_TRUE(parted.differ.empty());
  ASSERT_EQ(parted.files.size(), 1u);
  const Reading& r = parted.files[0].reading;
  EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.begin() + 200, whole.begin()));
  const auto follows = [&](const Bytes& one) {
    return std::equal(r.bytes.begin() + 200, r.bytes.begin() + 290, one.begin() + 200);
  };
  EXPECT_TRUE(follows(whole) || follows(lost)) << "not a mixture of the two";
  const Flaw& first = parted.files[0].doubts.front();
  EXPECT_EQ(first.doubt, Doubt::TakesDisagree) << written(parted.files[0].doubts);
  EXPECT_TRUE(first.first <= 200 && first.first >= 190 && first.last == Flaw::kToTheEnd)
      << written(parted.files[0].doubts);

  // Takes that part within their first bytes are of other tapes, unless the take that parts
  // says it may have lost the count of its bits there: then the merge follows the other, and is
  // in doubt from there on.
  Bytes early = whole;
  early.erase(early.begin() + 20, early.begin() + 23);
  const auto partedEarly = [&](std::optional<std::int32_t> lostAt) {
    Made slipped(early);
    if (lostAt) slipped.doubt({Doubt::ClockLost, 0, *lostAt});
    return mergeTakes({take({Made(whole).file()}), take({slipped.file()})});
  };
  EXPECT_FALSE(partedEarly(std::nullopt).differ.empty());
  EXPECT_FALSE(partedEarly(40).differ.empty()) << "lost only behind the place";
  const MergedTape slipped = partedEarly(20);
  ASSERT_TRUE(slipped.differ.empty());
  ASSERT_EQ(slipped.files.size(), 1u);
  EXPECT_EQ(slipped.files[0].reading.bytes, whole);
  const Flaw& parting = slipped.files[0].doubts.front();
  EXPECT_EQ(parting.doubt, Doubt::TakesDisagree) << written(slipped.files[0].doubts);
  EXPECT_TRUE(parting.first <= 20 && parting.first >= 12 && parting.last == Flaw::kToTheEnd)
      << written(slipped.files[0].doubts);
  EXPECT_EQ(parting.position, slipped.files[0].reading.positionOf(parting.first));
}

}  // namespace
