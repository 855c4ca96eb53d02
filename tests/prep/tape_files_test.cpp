#include "prep/framer/tape_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using prep::DecodedBit;
using prep::Reading;
using prep::TapeFileFinder;

// Bits as the decoder hands them on, one extremum every 24 samples.
class Bits {
 public:
  Bits& repeat(std::uint8_t bit, long count) {
    for (long i = 0; i < count; ++i) add(bit);
    return *this;
  }
  Bits& byte(std::uint8_t value) {
    for (int i = 7; i >= 0; --i) add(static_cast<std::uint8_t>(value >> i & 1));
    return *this;
  }
  Bits& bytes(long count, std::uint8_t value) {
    for (long i = 0; i < count; ++i) byte(value);
    return *this;
  }
  // The next bit comes after the wave stood still.
  Bits& gap() {
    position_ += 10000;
    gap_ = true;
    return *this;
  }
  // The next bit's interval was long where a short one was due.
  Bits& alert() {
    alert_ = true;
    return *this;
  }
  std::int32_t next() const { return position_; }
  std::vector<Reading> files(std::uint8_t sync = 0xE6) const {
    TapeFileFinder finder(sync);
    finder.take(bits_);
    return finder.finish();
  }

 private:
  void add(std::uint8_t bit) {
    bits_.push_back({position_, bit, alert_, gap_});
    position_ += 24;
    alert_ = gap_ = false;
  }
  std::vector<DecodedBit> bits_;
  std::int32_t position_ = 1000;
  bool alert_ = false, gap_ = true;
};

TEST(TapeFiles, FileBehindALeaderAndTheSyncByte) {
  Bits bits;
  bits.repeat(1, 5).repeat(0, 64);  // noise, then the leader
  const std::int32_t leader = bits.next() - 64 * 24;
  bits.byte(0xE6);
  const std::int32_t syncEnd = bits.next() - 24;
  bits.bytes(3, 0x41);
  const auto files = bits.files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].leaderStart, leader);
  EXPECT_EQ(files[0].syncEnd, syncEnd);
  EXPECT_EQ(files[0].leaderBits, 64);
  EXPECT_EQ(files[0].bytes, std::vector<std::uint8_t>(3, 0x41));
  EXPECT_EQ(files[0].alerts, 0);
}

TEST(TapeFiles, SyncByteBehindTooShortALeaderIsNoFile) {
  EXPECT_TRUE(Bits().repeat(0, 63).byte(0xE6).bytes(3, 0x41).files().empty());
  // Nor behind a leader that a gap cuts in two.
  EXPECT_TRUE(Bits().repeat(0, 40).gap().repeat(0, 40).byte(0xE6).files().empty());
}

TEST(TapeFiles, LeaderReadHalfACellOutOfStepGivesOnes) {
  const auto files = Bits().repeat(1, 100).byte(0xE6).bytes(2, 0x00).files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].leaderBits, 100);
  EXPECT_EQ(files[0].size(), 2);
}

TEST(TapeFiles, AnotherSyncByte) {
  EXPECT_TRUE(Bits().repeat(0, 80).byte(0xE6).files(0x5A).empty());
  EXPECT_EQ(Bits().repeat(0, 80).byte(0x5A).byte(1).files(0x5A).size(), 1u);
}

TEST(TapeFiles, EachFileRunsToTheNextLeaderOrToAGap) {
  Bits bits;
  bits.repeat(0, 256).byte(0xE6).bytes(10, 0x55);
  // The noise between two files: the decoder alerts in it.
  bits.alert().bytes(2, 0x55);
  bits.repeat(0, 200).byte(0xE6).bytes(7, 0x55).alert().bytes(5, 0x55);
  // Where the wave stops, a last long interval: the end of the tape, not a bit read wrong.
  bits.alert().repeat(1, 1);
  // After the gap, noise: it belongs to no file.
  bits.gap().bytes(20, 0x55);
  const auto files = bits.files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].size(), 12);
  EXPECT_EQ(files[1].size(), 12);
  EXPECT_EQ(files[0].alerts, 1);  // the noise counts with the file before it
  EXPECT_EQ(files[1].alerts, 1);
  EXPECT_EQ(files[1].end, files[1].syncEnd + 12 * 8 * 24);
  // The doubt begins with the bit before the alert, and lasts.
  ASSERT_EQ(files[1].flaws.size(), 1u);
  EXPECT_EQ(files[1].flaws[0].first, 6);
  EXPECT_EQ(files[1].flaws[0].last, prep::Flaw::kToTheEnd);
}

TEST(TapeFiles, ARunOfEqualBytesAndTheSyncByteInsideAFileAreItsData) {
  Bits bits;
  bits.repeat(0, 256).byte(0xE6).bytes(10, 0x55).bytes(20, 0x00).byte(0xE6).bytes(10, 0x55);
  const auto files = bits.files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].size(), 41);
  // Broken off by the decoder's alert just before, the run is the next file's leader.
  Bits broken;
  broken.repeat(0, 256).byte(0xE6).bytes(10, 0x55).alert().bytes(1, 0x55).bytes(20, 0x00);
  broken.byte(0xE6).bytes(10, 0x55);
  EXPECT_EQ(broken.files().size(), 2u);
}

}  // namespace
