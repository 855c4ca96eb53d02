// The input file as a seekable stream of unsigned 8-bit samples with an error state.
#pragma once

#include <sys/types.h>

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where the compiler builds the decoding loop a second time for processors of the
// x86-64-v3 level (see runBitRecovery), the short walk there compares its block of steps
// in one 32-byte vector.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    defined(__OPTIMIZE__)
#define TARN_X86_64_V3_CLONE 1
#include <immintrin.h>
#endif

#include "platform/file_descriptor.h"
#include "platform/open_result.h"
#include "platform/position.h"

// Where a walk to the next turn of the signal ended.
struct TurnEnd {
  bool turned;           // it met a turn: a plateau reached towards the extremum and left away
  std::int32_t plateau;  // the first sample of that plateau, or of the last plateau judged
  int value;             // the samples of the plateau that turns
  std::uint32_t passed;  // the candidates judged after the first, the turn not counted
};

class SampleStream {
 public:
  SampleStream() = default;
  SampleStream(const SampleStream&) = delete;
  SampleStream& operator=(const SampleStream&) = delete;

  // Opens an existing file for reading; a missing file or a directory fail, saying why.
  platform::OpenResult open(const std::string& name);
  // Reads `samples` as it would a file that holds them. The caller keeps them alive and
  // unchanged until the stream is closed or opened again.
  void open(std::span<const std::uint8_t> samples);
  // Closes the input; the stream is then as it was before its first open.
  void close();

  // The next sample; where none can be delivered (the end of the input, the error state,
  // a read that fails) the run ends here.
  int readSample() {
    if (next_ < limit_) return buffer_[next_++];
    return readSampleSlow();
  }

  // Reads samples until one differs from `value` and returns it, consumed: the search's
  // innermost loop, run on a local index while the buffer lasts.
  int skipEqual(int value) {
    std::size_t i = next_;
    while (i < limit_) {
      const int sample = buffer_[i++];
      if (sample != value) [[likely]] {
        next_ = i;
        return sample;
      }
    }
    next_ = i;
    return skipEqualSlow(value);
  }

  // Walks plateau by plateau to the next turn of the signal towards an extremum: a maximum
  // when `rising`, a minimum otherwise. The plateau at the stream's position leads into the
  // first candidate, the plateau after it; a candidate turns when the step into it goes
  // towards the extremum (up to a maximum) and the step out of it away. The walk judges the
  // first candidate and at most `limit` more. At the turn it stops right behind the first
  // sample of the plateau after the candidate (that sample consumed); when none of them
  // turns, it stops on the first sample of the last one judged, where the next begins.
  // Out of the search's way: the search mostly finds the turn with turnNearby.
  [[gnu::noinline]] TurnEnd walkToTurn(bool rising, std::uint32_t limit) {
    TurnEnd end{false, 0, 0, 0};
    Walk walk{false, std::uint64_t{limit} + 1};
#if defined(__SSE2__)
    // The blocks compare the plateau's first sample where it lies: it is passed, not read.
    if (next_ + kBlock < limit_) [[likely]] {
      if (walkBlocks(end, walk, rising, limit, next_ + 1, offsetOf(next_))) return end;
    } else {
      end.plateau = tell();
      readSample();
    }
#else
    end.plateau = tell();
    readSample();
#endif
    int previous = buffer_[next_ - 1];
    for (;;) {
      // One sample at a time at the end of the buffer: the read refills it, or ends the run.
      const int sample = readSample();
      if (sample != previous) {
        const bool step = (sample > previous) == rising;  // towards the extremum
        if (walk.towards && !step) {
          end.turned = true;
          end.value = previous;
          end.passed = static_cast<std::uint32_t>(limit - walk.room);
          return end;
        }
        if (walk.room == 0) return giveUp(end, offsetOf(end.plateau), limit);
        --walk.room;
        end.plateau = wrappingSub(tell(), 1);
        walk.towards = step;
      }
#if defined(__SSE2__)
      if (next_ + kBlock <= limit_ &&
          walkBlocks(end, walk, rising, limit, next_, offsetOf(end.plateau)))
        return end;
#endif
      previous = buffer_[next_ - 1];
    }
  }

  // The walk of walkToTurn where it is short: the turn lies among the next few steps, and
  // the walk passes no more candidates than allowed on the way. True, with `end` set and
  // the stream as walkToTurn leaves it, when it found the turn there; false, with nothing
  // consumed, otherwise.
  [[gnu::always_inline]] bool turnNearby([[maybe_unused]] bool rising,
                                         [[maybe_unused]] std::uint32_t limit,
                                         [[maybe_unused]] TurnEnd& end) {
#if defined(__SSE2__)
    if (next_ + kBlock < limit_) [[likely]] {
      // The block from the plateau on, with no step towards behind it.
      const std::size_t i = next_ + 1;
      const BlockTurn block = turnIn(stepsNearby(i, rising), 0);
      // A turn has a step towards before it, which begins a plateau: the walk judges the
      // candidate of every plateau begun before the turn.
      const std::uint32_t passed = block.count - 1;
      if (block.turns != 0 && passed <= limit) [[likely]] {
        const std::size_t turn = i + block.taken;
        next_ = turn + 1;
        end = {true, positionOf(offsetOf(i + highestBit(block.begun))), buffer_[turn - 1], passed};
        return true;
      }
    }
#endif
    return false;
  }

  // Consumes the next `count` samples and returns how many of them lie beyond `value`:
  // above it when `rising`, below it otherwise.
  std::uint32_t countBeyond(int value, bool rising, std::uint32_t count) {
#if defined(__SSE2__)
    if (count <= 16 && next_ + 16 <= limit_) [[likely]] {
      const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer_ + next_));
      const __m128i level =
          _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(value * 0x01010101u)), 0);
      // A sample lies beyond the level unless the bound of the two towards it is the level.
      const __m128i bound = rising ? _mm_max_epu8(samples, level) : _mm_min_epu8(samples, level);
      const auto within = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bound, level)));
      next_ += count;
      const unsigned lanes = ~within & ((1u << count) - 1);
      return kBitsInByte[lanes & 0xFFu] + kBitsInByte[lanes >> 8];
    }
#endif
    return countBeyondOn(value, rising, count);
  }

 private:
  // The count of countBeyond one sample at a time.
  [[gnu::noinline]] std::uint32_t countBeyondOn(int value, bool rising, std::uint32_t count) {
    std::uint32_t beyond = 0;
    auto tally = [&beyond, value, rising](int sample) {
      beyond += rising ? sample > value : sample < value;
    };
    if (const std::uint8_t* samples = take(count)) {
      for (std::uint32_t i = 0; i < count; ++i) tally(samples[i]);
    } else {
      for (auto left = count; left != 0; --left) tally(readSample());
    }
    return beyond;
  }

 public:
  // The next `count` samples in place, consumed, when the buffer holds them all; nullptr
  // (and nothing consumed) otherwise.
  const std::uint8_t* take(std::size_t count) {
    if (next_ > limit_ || limit_ - next_ < count) return nullptr;
    const std::uint8_t* samples = buffer_ + next_;
    next_ += count;
    return samples;
  }

  // The offset of the next byte to be read.
  std::int32_t tell() const { return static_cast<std::int32_t>(bufferStart_ + next_); }
  // The number of bytes the input holds, as far as positions reach; 0 for a file that is
  // not a regular one, whose length is not known beforehand.
  std::int32_t length() const;

  // The next read delivers the byte at that offset; a negative offset fails the seek.
  void seek(std::int32_t position) {
    // The search seeks back or ahead a few samples per candidate, mostly inside the buffer.
    const std::int64_t offset = std::int64_t{position} - bufferStart_;
    // A position before the start of the file lies before the buffer's start as well.
    if (static_cast<std::uint64_t>(offset) <= filled_)
      next_ = static_cast<std::size_t>(offset);
    else
      seekOutside(position);
  }

  // The raw reads of the header walk: they report the end instead of ending the run.
  // The next byte, or -1 at the end of the input or in the error state.
  int readByte();
  // Copies up to `count` bytes; meeting the end first keeps what was read and sets the
  // error state; in the error state nothing is copied. Returns the bytes copied.
  std::size_t readBlock(std::uint8_t* destination, std::size_t count);

  void clearState() {
    failed_ = false;
    limit_ = filled_;
  }
  bool failed() const { return failed_; }
  // The recording could not be read to its end: a read of the file failed, or the file
  // goes on past the last position a signed 32-bit offset reaches (2 GiB less a byte).
  bool readError() const { return readError_; }

  // Which file this is, so that the output can never be the recording itself.
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  // The set bits of each byte value, and of a mask.
  static constexpr std::array<std::uint8_t, 256> kBitsInByte = [] {
    std::array<std::uint8_t, 256> bits{};
    for (unsigned byte = 1; byte < 256; ++byte)
      bits[byte] = static_cast<std::uint8_t>(bits[byte / 2] + (byte & 1));
    return bits;
  }();
  static std::uint32_t countBits(std::uint32_t mask) {
    return kBitsInByte[mask & 0xFFu] + kBitsInByte[mask >> 8 & 0xFFu] +
           kBitsInByte[mask >> 16 & 0xFFu] + kBitsInByte[mask >> 24];
  }

  // The steps of a block before its first turn: all of them when none turns.
  static std::size_t stepsBeforeTurn(std::uint32_t turns) {
    return static_cast<std::size_t>(
        std::countr_zero(std::uint64_t{turns} | std::uint64_t{1} << 32));
  }
  // The index of the highest set bit of a mask that is not 0.
  static std::size_t highestBit(std::uint32_t mask) {
    return static_cast<std::size_t>(31 ^ __builtin_clz(mask));
  }

  // A position as an offset from the buffer's start, negative before it, and back.
  static std::int64_t offsetOf(std::size_t index) { return static_cast<std::int64_t>(index); }
  std::int64_t offsetOf(std::int32_t position) const { return position - bufferStart_; }
  std::int32_t positionOf(std::int64_t offset) const {
    return static_cast<std::int32_t>(bufferStart_ + offset);
  }

  // What a walk to a turn carries from step to step.
  struct Walk {
    bool towards;        // the step into the last plateau begun went towards the extremum
    std::uint64_t room;  // the plateaus that may still begin
  };

  // Ends a walk that met no turn among the candidates allowed: back to the first sample of
  // the last one judged, begun at buffer offset `plateau`.
  TurnEnd giveUp(TurnEnd end, std::int64_t plateau, std::uint32_t limit) {
    end.plateau = positionOf(plateau);
    end.passed = limit;
    seek(end.plateau);
    return end;
  }

#if defined(__SSE2__)
  // The walk compares this many steps at once.
  static constexpr std::size_t kBlock = 32;

  // One bit for each of the kBlock samples from buffer index `i` on: the sample keeps to
  // the slope, equal to the one before it or beyond it (`kept`), or equals it (`equal`).
  struct Steps {
    std::uint32_t kept;
    std::uint32_t equal;
  };

  // A block of steps up to its first turn.
  struct BlockTurn {
    std::uint32_t turns;  // the steps away that follow a step towards; the lowest turns
    std::uint32_t begun;  // the steps before the turn that begin a plateau
    std::size_t taken;    // the steps before the turn: all of the block when none turns
    std::uint32_t count;  // the plateaus begun before the turn
  };
  // `behind` has all bits set when a step towards lies behind the block, none otherwise.
  static BlockTurn turnIn(Steps steps, std::uint32_t behind) {
    const std::uint32_t toward = steps.kept & ~steps.equal;
    // The first step away that follows a step towards: the turn.
    const std::uint32_t turns = ~steps.kept & (behind | (0u - toward));
    const std::uint32_t beforeTurn = (turns - 1u) & ~turns;  // all when none turns
    // Every step before the turn begins a plateau, but for those onto an equal sample.
    const std::size_t taken = stepsBeforeTurn(turns);
    std::uint32_t count = static_cast<std::uint32_t>(taken);
    if (const std::uint32_t flat = steps.equal & beforeTurn; flat != 0) count -= countBits(flat);
    return {turns, ~steps.equal & beforeTurn, taken, count};
  }

  // The walk, kBlock steps at a time from buffer index `i` on while the buffer holds them,
  // each sample against the one before it; the last plateau begun so far lies at buffer
  // offset `plateau`. True when the walk ended there, at its turn or its limit; otherwise
  // the stream stands at the first step not taken.
  bool walkBlocks(TurnEnd& end, Walk& walk, bool rising, std::uint32_t limit, std::size_t i,
                  std::int64_t plateau) {
    std::uint32_t behind = walk.towards ? ~0u : 0u;  // all ones once a step towards lies behind
    do {
      const Steps steps = stepsAt(i, rising);
      const auto [turns, begunInBlock, taken, count] = turnIn(steps, behind);
      std::uint32_t begun = begunInBlock;
      if (count > walk.room) [[unlikely]] {
        // The plateau past the limit begins in this block: back to the last one allowed.
        for (std::uint64_t k = walk.room; k != 0; --k) {
          plateau = offsetOf(i + static_cast<std::size_t>(std::countr_zero(begun)));
          begun &= begun - 1;
        }
        end = giveUp(end, plateau, limit);
        return true;
      }
      walk.room -= count;
      if (begun != 0) plateau = offsetOf(i + highestBit(begun));
      if (turns != 0) [[likely]] {
        const std::size_t turn = i + taken;
        end.plateau = positionOf(plateau);
        end.turned = true;
        end.value = buffer_[turn - 1];
        end.passed = static_cast<std::uint32_t>(limit - walk.room);
        next_ = turn + 1;
        return true;
      }
      behind |= 0u - static_cast<std::uint32_t>((steps.kept & ~steps.equal) != 0);
      i += kBlock;
    } while (i + kBlock <= limit_);
    end.plateau = positionOf(plateau);
    walk.towards = behind != 0;
    next_ = i;
    return false;
  }

  Steps stepsAt(std::size_t i, bool rising) const {
    Steps steps{0, 0};
    for (unsigned half = 0; half < 2; ++half) {
      const std::uint8_t* at = buffer_ + i + 16 * half;
      const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
      const __m128i bound = rising ? _mm_max_epu8(now, before) : _mm_min_epu8(now, before);
      steps.kept |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bound, now)))
                    << 16 * half;
      steps.equal |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(now, before)))
                     << 16 * half;
    }
    return steps;
  }

  // stepsAt for the short walk: in one 32-byte vector where the processor has them, which
  // the decoding loop built for the x86-64-v3 level compares inline.
  [[gnu::always_inline]] Steps stepsNearby(std::size_t i, bool rising) const {
#if defined(TARN_X86_64_V3_CLONE)
    if (__builtin_cpu_supports("avx2")) return stepsAtWide(i, rising);
#endif
    return stepsAt(i, rising);
  }
#if defined(TARN_X86_64_V3_CLONE)
  [[gnu::target("avx2")]] Steps stepsAtWide(std::size_t i, bool rising) const {
    const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer_ + i));
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer_ + i - 1));
    const __m256i bound = rising ? _mm256_max_epu8(now, before) : _mm256_min_epu8(now, before);
    return {static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bound, now))),
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(now, before)))};
  }
#endif
#endif

  // Fills the buffer from the current position; false when nothing more can be read.
  bool refill();
  // Copies bytes of the input, file or memory, from that offset on: how many, or -1 when
  // the read fails.
  ssize_t readAt(std::int64_t offset, std::span<std::uint8_t> destination) const;
  // A seek before the start of the file or outside the buffer.
  void seekOutside(std::int32_t position);
  // Refills the buffer, or ends the run when no sample can be had.
  int readSampleSlow();
  int skipEqualSlow(int value);

  // 64 KiB: the search seeks back a few samples per candidate, and reads forward in blocks.
  static constexpr std::size_t kBufferSize = 64 * 1024;

  platform::FileDescriptor file_;
  std::span<const std::uint8_t> memory_;  // the input while no file is open
  bool failed_ = false;
  bool readError_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  // The buffer holds the bytes from bufferStart_ on; next_ indexes the next byte to read.
  // While the stream is usable, limit_ is the number of valid bytes, filled_; in the error
  // state it is 0, so that the fast paths fall through (a seek inside the buffer keeps it).
  std::int64_t bufferStart_ = 0;
  std::size_t next_ = 0;
  std::size_t limit_ = 0;
  std::size_t filled_ = 0;
  alignas(64) std::uint8_t buffer_[kBufferSize];
};

extern SampleStream sampleStream;
