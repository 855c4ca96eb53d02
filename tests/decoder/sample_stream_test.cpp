#include "decoder/sample_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/program_test.h"

namespace {

// The stream reads the file in blocks of this size; the cases below sit on its edges.
constexpr std::int32_t kBlock = 64 * 1024;
constexpr std::int32_t kLength = 3 * kBlock + 123;

// A byte that tells its own position apart from its neighbours and from the same offset
// in the other blocks.
std::uint8_t byteAt(std::int32_t position) {
  const auto p = static_cast<std::uint32_t>(position);
  return static_cast<std::uint8_t>(p ^ (p >> 8) * 31 ^ (p >> 16) * 97);
}

class SampleStreamTest : public ProgramTest {
 protected:
  SampleStreamTest() {
    std::vector<std::uint8_t> bytes(kLength);
    for (std::int32_t i = 0; i < kLength; ++i) bytes[static_cast<std::size_t>(i)] = byteAt(i);
    writeFile("tape", bytes);
    EXPECT_TRUE(sampleStream.open(path("tape")));
  }

  // The byte the stream should deliver next, or -1 past the end.
  static int expectedAt(std::int64_t position) {
    return position >= 0 && position < kLength ? byteAt(static_cast<std::int32_t>(position)) : -1;
  }
};

TEST_F(SampleStreamTest, SequentialReadsStayExactAcrossEveryBlockEdge) {
  for (std::int32_t i = 0; i < kLength; ++i) {
    ASSERT_EQ(sampleStream.tell(), i);
    ASSERT_EQ(sampleStream.readSample(), byteAt(i)) << "at " << i;
  }
  EXPECT_EQ(sampleStream.tell(), kLength);
  EXPECT_FALSE(sampleStream.failed()) << "reading the last byte has not met the end";
  EXPECT_EQ(sampleStream.readByte(), -1);
  EXPECT_TRUE(sampleStream.failed());
  EXPECT_EQ(sampleStream.tell(), kLength);
}

struct SeekCase {
  const char* name;
  std::int32_t from;  // one sample is read here first, so that the buffer holds its block
  std::int32_t to;
};

class SeekTable : public SampleStreamTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekTable, NextReadDeliversTheByteAtTheTarget) {
  const SeekCase c = GetParam();
  sampleStream.seek(c.from);
  ASSERT_EQ(sampleStream.readSample(), byteAt(c.from));
  sampleStream.seek(c.to);
  EXPECT_EQ(sampleStream.tell(), c.to);
  // Two reads: the second crosses an edge where the target sits just before one.
  for (std::int32_t k = 0; k < 2; ++k) {
    const int expected = expectedAt(std::int64_t{c.to} + k);
    EXPECT_EQ(sampleStream.readByte(), expected) << "read " << k;
    if (expected < 0) break;
    EXPECT_EQ(sampleStream.tell(), c.to + k + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Edges, SeekTable,
                         ::testing::Values(SeekCase{"BackWithinBlock", 5000, 4000},
                                           SeekCase{"ForwardWithinBlock", 4000, 5000},
                                           SeekCase{"ToLastByteOfBlock", 10, kBlock - 1},
                                           SeekCase{"ToFirstByteOfNextBlock", 10, kBlock},
                                           SeekCase{"BackOverEdge", kBlock + 2, kBlock - 2},
                                           SeekCase{"BackToStart", 2 * kBlock + 7, 0},
                                           SeekCase{"FarForward", 3, 2 * kBlock + 1},
                                           SeekCase{"AcrossManyBlocks", 1, 3 * kBlock - 1},
                                           SeekCase{"ToLastByteOfFile", 0, kLength - 1},
                                           SeekCase{"ToEndOfFile", kBlock, kLength},
                                           SeekCase{"ToEndOfFileWithinLastBlock", kLength - 5,
                                                    kLength},
                                           SeekCase{"BeyondEndOfFile", kLength - 1, kLength + 5000},
                                           SeekCase{"FarBeyondEndOfFile", 0, 0x7FFFFFFF},
                                           SeekCase{"SamePlace", kBlock - 1, kBlock - 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SampleStreamTest, ReadSampleEndsTheRunAtTheEndAndBeyondIt) {
  for (const std::int32_t position : {kLength, kLength + 1, kLength + kBlock}) {
    sampleStream.clearState();
    sampleStream.seek(position);
    EXPECT_EQ(untilExit([] { sampleStream.readSample(); }), 255) << position;
    EXPECT_TRUE(io->stdoutText.find("ЗАПИСЬ ПРЕКРАЩЕНА") != std::string::npos);
    ASSERT_TRUE(sampleStream.open(path("tape")));  // the end of the run closed it
  }
}

TEST_F(SampleStreamTest, SamplesInMemoryReadAsAFileThatHoldsThem) {
  const std::vector<std::uint8_t> tape = readFile("tape");
  // Two windows in turn, after the file: nothing of the input before shows through.
  ASSERT_EQ(sampleStream.readSample(), byteAt(0));
  for (const std::int32_t first : {7, kBlock + 1}) {
    const std::int32_t length = kLength - first - 9;
    sampleStream.open(std::span(tape).subspan(first, length));
    EXPECT_EQ(sampleStream.length(), length);
    for (std::int32_t i = 0; i < length; ++i)
      ASSERT_EQ(sampleStream.readSample(), byteAt(first + i)) << "at " << i;
    sampleStream.seek(5);
    EXPECT_EQ(sampleStream.readSample(), byteAt(first + 5));
    for (const std::int32_t position : {length, length + kBlock}) {
      sampleStream.clearState();
      sampleStream.seek(position);
      EXPECT_THROW(sampleStream.readSample(), platform::RunEnd);
      EXPECT_EQ(sampleStream.tell(), position);
    }
    EXPECT_FALSE(sampleStream.readError());
  }
  sampleStream.close();
  EXPECT_EQ(sampleStream.readByte(), -1) << "the closed stream has let go of the samples";
}

TEST_F(SampleStreamTest, SeekBeforeTheStartFailsTheNextRead) {
  sampleStream.seek(-1);
  EXPECT_TRUE(sampleStream.failed());
  EXPECT_EQ(sampleStream.readByte(), -1);
  EXPECT_EQ(untilExit([] { sampleStream.readSample(); }), 255);
}

TEST_F(SampleStreamTest, ErrorStateHoldsThroughSeeksUntilCleared) {
  sampleStream.seek(kLength - 1);
  ASSERT_EQ(sampleStream.readByte(), byteAt(kLength - 1));
  ASSERT_EQ(sampleStream.readByte(), -1);
  // A seek back into the buffered block and one into another block: tell follows,
  // but nothing is delivered while the error state is set.
  for (const std::int32_t position : {kLength - 10, 100}) {
    sampleStream.seek(position);
    EXPECT_EQ(sampleStream.tell(), position);
    EXPECT_EQ(sampleStream.readByte(), -1);
    EXPECT_EQ(sampleStream.tell(), position);
    std::uint8_t block[4] = {1, 2, 3, 4};
    EXPECT_EQ(sampleStream.readBlock(block, 4), 0u);
    EXPECT_EQ(block[0], 1);
  }
  sampleStream.clearState();
  EXPECT_EQ(sampleStream.tell(), 100);
  EXPECT_EQ(sampleStream.readSample(), byteAt(100));
}

TEST_F(SampleStreamTest, BlockReadAcrossAnEdgeAndIntoTheEnd) {
  sampleStream.seek(kBlock - 3);
  std::uint8_t block[6] = {};
  ASSERT_EQ(sampleStream.readBlock(block, 6), 6u);
  for (std::int32_t k = 0; k < 6; ++k) EXPECT_EQ(block[k], byteAt(kBlock - 3 + k));
  EXPECT_FALSE(sampleStream.failed());

  sampleStream.seek(kLength - 2);
  std::uint8_t tail[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(sampleStream.readBlock(tail, 4), 2u);
  EXPECT_EQ(tail[0], byteAt(kLength - 2));
  EXPECT_EQ(tail[1], byteAt(kLength - 1));
  EXPECT_EQ(tail[2], 0xAA) << "the bytes the end kept from the block are untouched";
  EXPECT_TRUE(sampleStream.failed());
  EXPECT_EQ(sampleStream.tell(), kLength);
}

// The walk to a turn held against its definition, one candidate at a time: a recording of
// slopes both ways in plateaus of one to three samples, with plateaus of equal samples
// between them, walked from many places (the edges of the buffer among them) towards a
// maximum and a minimum, with no candidate allowed after the first, a few, and more than
// any slope holds. The short walk of the search, where it finds the turn, agrees.
class TurnWalk : public ProgramTest, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(TurnWalk, StopsWhereTheCandidatesByDefinitionDo) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> samples;
  int level = 128;
  while (samples.size() < 3 * static_cast<std::size_t>(kBlock)) {
    const int direction = random() % 2 != 0 ? 1 : -1;
    for (int plateaus = static_cast<int>(random() % 45); plateaus >= 0; --plateaus) {
      level = std::clamp(level + direction * static_cast<int>(random() % 4), 0, 255);
      samples.insert(samples.end(), random() % 3 + 1, static_cast<std::uint8_t>(level));
    }
  }
  writeFile("slopes", samples);
  ASSERT_TRUE(sampleStream.open(path("slopes")));
  // The first sample of the plateau after the one at `position`.
  auto plateauAfter = [&samples](std::int32_t position) {
    const std::uint8_t value = samples[static_cast<std::size_t>(position)];
    while (samples[static_cast<std::size_t>(position)] == value) ++position;
    return position;
  };

  const std::uint32_t limit = GetParam();
  int shortWalks = 0;
  std::vector<std::int32_t> starts;
  for (std::int32_t start = kBlock - 70; start < kBlock + 5; ++start) starts.push_back(start);
  for (int k = 0; k < 3000; ++k)
    starts.push_back(static_cast<std::int32_t>(random() % (samples.size() - 2000)));
  for (const std::int32_t start : starts) {
    for (const bool rising : {true, false}) {
      SCOPED_TRACE("from " + std::to_string(start) + (rising ? " up" : " down"));
      // Candidate k is plateau k, between plateaus k - 1 and k + 1; plateau 0 is the start's.
      std::int32_t before = start, candidate = plateauAfter(before);
      std::uint32_t passed = 0;
      bool turned = false;
      for (;; ++passed) {
        const std::int32_t after = plateauAfter(candidate);
        const int a = samples[static_cast<std::size_t>(before)];
        const int b = samples[static_cast<std::size_t>(candidate)];
        const int c = samples[static_cast<std::size_t>(after)];
        turned = rising ? a < b && b > c : a > b && b < c;
        if (turned || passed == limit) break;
        before = candidate;
        candidate = after;
      }
      // The short walk ends where the full one does, or leaves the stream where it stood.
      sampleStream.seek(start);
      TurnEnd nearby{};
      const bool near = sampleStream.turnNearby(rising, limit, nearby);
      const std::int32_t afterNearby = sampleStream.tell();
      if (near) {
        ++shortWalks;
        ASSERT_TRUE(turned);
        ASSERT_EQ(nearby.passed, passed);
        ASSERT_EQ(nearby.plateau, candidate);
        ASSERT_EQ(nearby.value, samples[static_cast<std::size_t>(candidate)]);
        ASSERT_EQ(afterNearby, plateauAfter(candidate) + 1) << "right behind c";
      } else {
        ASSERT_EQ(afterNearby, start) << "the short walk consumed nothing";
      }
      sampleStream.seek(start);
      const TurnEnd end = sampleStream.walkToTurn(rising, limit);
      ASSERT_EQ(end.turned, turned);
      ASSERT_EQ(end.passed, passed);
      ASSERT_EQ(end.plateau, candidate);
      if (turned) {
        ASSERT_EQ(end.value, samples[static_cast<std::size_t>(candidate)]);
        ASSERT_EQ(sampleStream.tell(), plateauAfter(candidate) + 1) << "right behind c";
      } else {
        ASSERT_EQ(sampleStream.tell(), candidate) << "where the next candidate begins, its a";
      }
    }
  }
#if defined(__SSE2__)
  EXPECT_GT(shortWalks, 0) << "the short walk found none of the turns";
#endif
}

INSTANTIATE_TEST_SUITE_P(Limits, TurnWalk, ::testing::Values(1000000u, 0u, 1u, 7u, 40u));

// The search's own pattern, at random: read a few samples forward, seek back a little,
// now and then jump far. Every read and every tell must match the file.
TEST_F(SampleStreamTest, RandomWalkMatchesTheFile) {
  std::mt19937 random(20240611);
  std::int64_t position = 0;
  for (int step = 0; step < 20000; ++step) {
    const unsigned kind = random() % 16;
    if (kind == 0) {
      position = random() % (kLength + 200);
      sampleStream.seek(static_cast<std::int32_t>(position));
    } else if (kind < 8) {
      position = std::max<std::int64_t>(0, position - static_cast<std::int64_t>(random() % 40));
      sampleStream.seek(static_cast<std::int32_t>(position));
    }
    sampleStream.clearState();
    ASSERT_EQ(sampleStream.tell(), position) << "step " << step;
    const unsigned reads = random() % 64;
    for (unsigned r = 0; r < reads; ++r) {
      const int expected = expectedAt(position);
      ASSERT_EQ(sampleStream.readByte(), expected) << "step " << step << " at " << position;
      if (expected < 0) break;
      ++position;
    }
  }
}

}  // namespace
