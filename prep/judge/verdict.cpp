#include "prep/judge/verdict.h"

#include <algorithm>

namespace prep {

namespace {

// Differences no more bytes apart than this are one place.
constexpr std::int32_t kOnePlace = 4;
// The decoder may go wrong this many bytes before it shows a flaw.
constexpr std::int32_t kBeforeFlaw = 2;

std::vector<Flaw> joined(std::vector<Flaw> a, const std::vector<Flaw>& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::stable_sort(a.begin(), a.end(), byFirstByte);
  return a;
}

// The differences that none of the flaws (in order) accounts for.
std::vector<Flaw> unexplained(std::vector<Flaw> differences, const std::vector<Flaw>& flaws) {
  auto flaw = flaws.begin();
  std::int32_t covered = -1;
  std::erase_if(differences, [&](const Flaw& difference) {
    for (; flaw != flaws.end() && flaw->first <= difference.first; ++flaw)
      covered = std::max(covered, flaw->last);
    return difference.last <= covered;
  });
  return differences;
}

std::vector<Flaw> differences(const Reading& reading, const std::vector<std::uint8_t>& other,
                              std::int32_t count = Flaw::kToTheEnd) {
  std::vector<Flaw> places;
  const auto size = static_cast<std::int32_t>(other.size());
  const std::int32_t shared = std::min({reading.size(), size, count});
  for (std::int32_t i = 0; i < shared; ++i) {
    if (reading.bytes[static_cast<std::size_t>(i)] == other[static_cast<std::size_t>(i)]) continue;
    if (places.empty() || i > places.back().last + kOnePlace)
      places.push_back({Doubt::Disagreement, reading.positionOf(i), i});
    places.back().last = i;
  }
  if (size != reading.size() && shared < count)
    places.push_back({Doubt::Disagreement, reading.positionOf(shared), shared});
  return places;
}

}  // namespace

std::vector<Flaw> withDifferences(const std::vector<Flaw>& doubts, const Reading& reading,
                                  const std::vector<std::uint8_t>& other, std::int32_t count) {
  return joined(doubts, unexplained(differences(reading, other, count), doubts));
}

std::vector<Flaw> doubtsOfDemodulated(const Reading& demodulated, const Reading* filtered) {
  if (filtered == nullptr) return demodulated.flaws;
  // The filtered wave ends at a dropout that it mutes: where it ends short, its end, too, is
  // a flaw. Where it reads the whole file without one, every byte of it counts.
  const std::int32_t believed =
      !filtered->flaws.empty()                ? filtered->flaws.front().first - kBeforeFlaw
      : filtered->size() < demodulated.size() ? filtered->size() - kBeforeFlaw
                                              : Flaw::kToTheEnd;
  return withDifferences(demodulated.flaws, demodulated, filtered->bytes, believed);
}

std::vector<Flaw> doubtsOfFiltered(const Reading& filtered, const Reading* demodulated) {
  if (demodulated == nullptr) return filtered.flaws;
  std::vector<Flaw> doubts = filtered.flaws;
  std::erase_if(doubts, [](const Flaw& flaw) { return flaw.doubt == Doubt::Marginal; });
  return withDifferences(joined(doubts, demodulated->flaws), filtered, demodulated->bytes);
}

std::int32_t bytesAtRisk(const Reading& reading, const Reading* demodulated) {
  std::vector<Flaw> flaws = reading.flaws;
  if (demodulated != nullptr && demodulated != &reading)
    flaws =
        joined(flaws, unexplained(differences(reading, demodulated->bytes), demodulated->flaws));
  std::int32_t bytes = 0, counted = 0;
  for (const Flaw& flaw : flaws) {
    const std::int32_t end = std::min(flaw.last, reading.size() - 1) + 1;
    bytes += std::max(0, end - std::max(counted, flaw.first));
    counted = std::max(counted, end);
  }
  return bytes;
}

}  // namespace prep
