#include "prep/demodulator/print_through.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace prep {

namespace {

// The copy is compared a block of bits at a time: a bit clock that slips in the faint signal
// moves the blocks behind, not the evidence. A block counts as data with so many changes of
// bits, and is found where it differs by no more bits than noise in a faint copy turns.
constexpr std::size_t kBlockBits = 64, kDataChanges = 16, kTurnedBits = 4;
// So many blocks of data at least, and this share of them found.
constexpr long kLeastBlocks = 2;
constexpr double kFoundShare = 0.75;
// A clock that slipped moves the next block by a bit or two.
constexpr long kSlip = 2;
// A copy lies a turn of the reel from what it copies, and a cassette's reel turns in 1.5 to
// 4 seconds: some 8000 half cells at the most.
constexpr double kReelTurn = 8000.0;

bool holdsData(std::span<const std::uint8_t> block) {
  std::size_t changes = 0;
  for (std::size_t i = 1; i < block.size(); ++i) changes += block[i] != block[i - 1];
  return changes >= kDataChanges;
}

bool sameAt(std::span<const std::uint8_t> block, std::span<const std::uint8_t> original, long at) {
  if (at < 0 || static_cast<std::size_t>(at) + block.size() > original.size()) return false;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < block.size() && differing <= kTurnedBits; ++i)
    differing += block[i] != original[static_cast<std::size_t>(at) + i];
  return differing <= kTurnedBits;
}

// Where the block lies in `original`, looked for first near where the last one did.
std::optional<long> find(std::span<const std::uint8_t> block,
                         std::span<const std::uint8_t> original, std::optional<long> expected) {
  if (expected)
    for (long slip = 0; slip <= kSlip; ++slip)
      for (const long at : {*expected + slip, *expected - slip})
        if (sameAt(block, original, at)) return at;
  for (long at = 0; static_cast<std::size_t>(at) + block.size() <= original.size(); ++at)
    if (sameAt(block, original, at)) return at;
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> bitsOf(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> bits;
  bits.reserve(8 * bytes.size());
  for (const std::uint8_t byte : bytes)
    for (int i = 7; i >= 0; --i) bits.push_back(static_cast<std::uint8_t>(byte >> i & 1));
  return bits;
}

std::optional<long> whereRepeated(std::span<const std::uint8_t> copy,
                                  std::span<const std::uint8_t> original) {
  long data = 0, found = 0;
  std::optional<long> first, expected;
  for (std::size_t from = 0; from + kBlockBits <= copy.size(); from += kBlockBits) {
    const auto block = copy.subspan(from, kBlockBits);
    if (!holdsData(block)) continue;
    ++data;
    expected = find(block, original, expected);
    if (!expected) continue;
    ++found;
    if (!first) first = *expected - static_cast<long>(from);
    *expected += static_cast<long>(kBlockBits);
  }
  if (data < kLeastBlocks || found < kFoundShare * static_cast<double>(data)) return std::nullopt;
  return first;
}

// The copies by the file they are, the loudest file that each repeats.
std::vector<FaintCopy> faintCopies(std::span<const Reading* const> files, double halfCell) {
  std::vector<FaintCopy> copies;
  std::vector<const FaintCopy*> copyOf(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Reading& faint = *files[i];
    if (faint.level <= 0.0) continue;
    std::vector<std::uint8_t> bits;  // once there is a file it may copy
    std::optional<FaintCopy> found;
    for (std::size_t j = 0; j < files.size(); ++j) {
      const Reading& loud = *files[j];
      if (loud.level * kFaintCopyLevel < faint.level ||
          std::abs(loud.leaderStart - faint.leaderStart) > kReelTurn * halfCell ||
          (found && loud.level <= files[found->copy.copies]->level))
        continue;
      if (bits.empty()) bits = bitsOf(faint.bytes);
      const std::optional<long> at = whereRepeated(bits, bitsOf(loud.bytes));
      if (!at) continue;
      const long bit = std::max(*at, 0L);
      const std::int64_t copied = loud.positionOf(static_cast<std::int32_t>(bit / 8)) +
                                  std::llround(2.0 * halfCell * static_cast<double>(bit % 8));
      found = {i,
               {{faint.leaderStart, faint.end},
                j,
                20.0 * std::log10(faint.level / loud.level),
                copied - faint.syncEnd}};
    }
    if (found) copies.push_back(*found);
  }
  // A copy of a copy, whose file lies too far off to be compared, copies that file too: it is
  // as much fainter, and comes as much before it, as the two copies together.
  for (const FaintCopy& c : copies) copyOf[c.file] = &c;
  for (FaintCopy& c : copies)
    while (const FaintCopy* through = copyOf[c.copy.copies]) {
      c.copy.copies = through->copy.copies;
      c.copy.levelDb += through->copy.levelDb;
      c.copy.lead += through->copy.lead;
    }
  return copies;
}

}  // namespace prep
