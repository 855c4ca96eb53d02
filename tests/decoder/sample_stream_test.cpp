/*
 * Holds the sample stream to a file whose bytes can be computed from their positions. The tests
 * read, seek, peek and read blocks around the edges of the buffer and the end of the file, then
 * compare each byte and each position reported. They also fix the error state: a read that meets
 * the end sets it, seeking does not lift it, and clearState does. Since the stream is global, the
 * fixture writes and opens the file before each test.
 */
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
// The odd 123 bytes leave the last block partly filled, so the end of the file does not fall on a
// block edge.
constexpr std::int32_t kLength = 3 * kBlock + 123;

// A byte that tells its own position apart from its neighbours and from the same offset
// in the other blocks.
std::uint8_t byteAt(std::int32_t position) {
  // The low byte alone would repeat after 256 positions, so higher bits are mixed in: position 256
  // gives 31 and position 65536 gives 97, where position 0 gives 0. A read from the wrong block
  // thus shows up.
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
    // Takes 64 bits because a case seeks to 0x7FFFFFFF and then asks for the position after it.
    return position >= 0 && position < kLength ? byteAt(static_cast<std::int32_t>(position)) : -1;
  }
};

TEST_F(SampleStreamTest, SequentialReadsStayExactAcrossEveryBlockEdge) {
  for (std::int32_t i = 0; i < kLength; ++i) {
    ASSERT_EQ(sampleStream.tell(), i);
    ASSERT_EQ(sampleStream.readSample(), byteAt(i)) << "at " << i;
  }
  // Standing at the end is not an error yet. The read that finds nothing sets the state, and it
  // leaves the position where it was.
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
    // A read past the end sets the error state, so a second one would say nothing more about the
    // seek.
    if (expected < 0) break;
    EXPECT_EQ(sampleStream.tell(), c.to + k + 1);
  }
}

// The pairs cover moves inside the buffered block, over its edges in both directions, and to, at
// and past the end of the file, since a seek may either keep the buffer or need another block.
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
    // Nine bytes of the tape stay behind the window, so a stream that read past its given length
    // would deliver them instead of meeting the end.
    const std::int32_t length = kLength - first - 9;
    sampleStream.open(std::span(tape).subspan(first, length));
    EXPECT_EQ(sampleStream.length(), length);
    for (std::int32_t i = 0; i < length; ++i)
      ASSERT_EQ(sampleStream.readSample(), byteAt(first + i)) << "at " << i;
    sampleStream.seek(5);
    EXPECT_EQ(sampleStream.readSample(), byteAt(first + 5));
    for (const std::int32_t position : {length, length + kBlock}) {
      // The round before ended in a failed read, and a seek alone would leave that error state in
      // place.
      sampleStream.clearState();
      sampleStream.seek(position);
      // Catching RunEnd right here leaves the stream open, so its position can still be checked
      // and the next round can seek without opening it again.
      EXPECT_THROW(sampleStream.readSample(), platform::RunEnd);
      EXPECT_EQ(sampleStream.tell(), position);
    }
    // Running out of samples sets the failed state but is no read error.
    EXPECT_FALSE(sampleStream.readError());
  }
  sampleStream.close();
  EXPECT_EQ(sampleStream.readByte(), -1) << "the closed stream has let go of the samples";
}

// Unlike a seek to the end, which waits for a read to fail, a negative target fails at once. Both
// ways of reading then refuse: readByte gives -1 and readSample ends the run.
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
    // Known values in the block show that a refused block read writes nothing into it.
    std::uint8_t block[4] = {1, 2, 3, 4};
    EXPECT_EQ(sampleStream.readBlock(block, 4), 0u);
    EXPECT_EQ(block[0], 1);
  }
  sampleStream.clearState();
  // The position comes from the last seek made during the error, so reading resumes at 100 without
  // another seek.
  EXPECT_EQ(sampleStream.tell(), 100);
  EXPECT_EQ(sampleStream.readSample(), byteAt(100));
}

TEST_F(SampleStreamTest, BlockReadAcrossAnEdgeAndIntoTheEnd) {
  // Three bytes lie before the edge and three behind it, so one call has to join two blocks.
  sampleStream.seek(kBlock - 3);
  std::uint8_t block[6] = {};
  ASSERT_EQ(sampleStream.readBlock(block, 6), 6u);
  for (std::int32_t k = 0; k < 6; ++k) EXPECT_EQ(block[k], byteAt(kBlock - 3 + k));
  EXPECT_FALSE(sampleStream.failed());

  // Two bytes are left where four are asked for. The call hands over those two, reports 2 and sets
  // the error state, which the full read above did not.
  sampleStream.seek(kLength - 2);
  std::uint8_t tail[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(sampleStream.readBlock(tail, 4), 2u);
  EXPECT_EQ(tail[0], byteAt(kLength - 2));
  EXPECT_EQ(tail[1], byteAt(kLength - 1));
  EXPECT_EQ(tail[2], 0xAA) << "the bytes the end kept from the block are untouched";
  EXPECT_TRUE(sampleStream.failed());
  EXPECT_EQ(sampleStream.tell(), kLength);
}

TEST_F(SampleStreamTest, PeekShowsTheSamplesAheadAndReadsOnBeforeTheyRunOut) {
  // At kBlock - 1 the first block has a single sample left, so peek must fetch more to show 1000.
  // Near the end it owes just what remains: 3 samples at kLength - 3, and none at kLength.
  for (const std::int32_t position : {0, 5000, kBlock - 1, kBlock, kLength - 3, kLength}) {
    SCOPED_TRACE("at " + std::to_string(position));
    sampleStream.seek(0);
    sampleStream.readSample();  // the buffer holds the first block
    sampleStream.seek(position);
    const std::span<const std::uint8_t> ahead = sampleStream.peek();
    EXPECT_GE(std::ssize(ahead), std::min(1000, kLength - position));
    // Past the end expectedAt gives -1, which no sample equals, so a view reaching beyond the file
    // fails here.
    for (std::int32_t k = 0; k < std::ssize(ahead); ++k)
      ASSERT_EQ(ahead[k], expectedAt(position + k));
    // Looking ahead neither moves the position nor sets the error state, even at the end of the
    // file.
    EXPECT_EQ(sampleStream.tell(), position);
    EXPECT_FALSE(sampleStream.failed());
  }
  sampleStream.seek(0);
  sampleStream.readSample();
  sampleStream.seek(-1);
  EXPECT_TRUE(sampleStream.peek().empty());
}

// The search's own pattern, at random: read a few samples forward, seek back a little,
// now and then jump far. Every read and every tell must match the file.
TEST_F(SampleStreamTest, RandomWalkMatchesTheFile) {
  // With a fixed seed the walk is the same in each run, so the step named in a failure can be
  // reached again.
  std::mt19937 random(20240611);
  std::int64_t position = 0;
  for (int step = 0; step < 20000; ++step) {
    // One step in 16 jumps anywhere, up to 199 past the end. Seven go back by 0 to 39 samples,
    // stopping at the start, and the other eight read on without a seek.
    const unsigned kind = random() % 16;
    if (kind == 0) {
      position = random() % (kLength + 200);
      sampleStream.seek(static_cast<std::int32_t>(position));
    } else if (kind < 8) {
      position = std::max<std::int64_t>(0, position - static_cast<std::int64_t>(random() % 40));
      sampleStream.seek(static_cast<std::int32_t>(position));
    }
    // The step before may have met the end. Without clearing, the reads of this one would give -1
    // wherever it went.
    sampleStream.clearState();
    ASSERT_EQ(sampleStream.tell(), position) << "step " << step;
    const unsigned reads = random() % 64;
    for (unsigned r = 0; r < reads; ++r) {
      const int expected = expectedAt(position);
      ASSERT_EQ(sampleStream.readByte(), expected) << "step " << step << " at " << position;
      // A failed read does not move the stream, so the expected position stays as it is too and
      // the next step starts from it.
      if (expected < 0) break;
      ++position;
    }
  }
}

}  // namespace
