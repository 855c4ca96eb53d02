#include "prep/demodulator/judged_bits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "prep/demodulator/file_limits.h"
#include "prep/demodulator/print_through.h"

namespace prep {

namespace {

// The limits of a file's signal, in bits of the clock.
constexpr std::size_t kTapeBits = kTapeRun.bits();
constexpr std::size_t kLastBits = kLastRun.bits(), kLastReachBits = kLastReach.bits();
constexpr std::size_t kLeastGapBits = kLeastGap.bits(), kCoastBits = kCoast.bits(),
                      kLongestDropoutBits = kLongestDropout.bits(),
                      kLongestPauseBits = kLongestPause.bits();
constexpr std::size_t kStrayBits = kStray.bits(), kRingingBits = kRinging.bits();
constexpr std::size_t kLevelBits = kLevelRun.bits(), kCopyBits = kCopyRun.bits();
// The deck and the equaliser ring behind a loud bit from this share of it down to that.
constexpr float kRings = 0.25f, kRung = 0.01f;
// Against the power of a pause: a signal that could not fade further unheard, a byte that is
// heard, and one byte or two that noise alone makes once in some hundred times (behind a stray
// bit less is enough).
constexpr float kClear = 30.0f, kHeard = 4.0f, kFaint = 2.9f, kFainter = 2.3f, kFaintest = 1.8f;
// The most odds a bit has that is neither steady nor strong: less than sure.
constexpr float kUnsteadyOdds = 10.0f;
// The tape's level around a bit, for its odds: so many bits either side.
constexpr std::size_t kAround = 4;

}  // namespace

float logOdds(JudgedBit bit, float around) {
  const float z = static_cast<float>(bit.size) / JudgedBit::kSizeSteps;
  // A bit like neither its neighbours nor the healthy tape may be a spike of noise in a
  // dropout: it counts, but never as sure.
  const float most = bit.weak                     ? JudgedBit::kSafeOdds
                     : !bit.steady && !bit.strong ? kUnsteadyOdds
                                                  : std::numeric_limits<float>::max();
  const float odds = std::min(2.0f * std::max(around, 0.5f * z) * z, most);
  return bit.one ? odds : -odds;
}

void JudgedBits::slipAt(std::size_t bit) {
  slips_.insert(std::upper_bound(slips_.begin(), slips_.end(), bit), bit);
}

template <typename Test>
std::vector<JudgedBits::Run> JudgedBits::runsOf(Test test, std::size_t atLeast,
                                                std::size_t limit) const {
  std::vector<Run> runs;
  limit = std::min(limit, bits_.size());
  for (std::size_t from = 0; from < limit;) {
    std::size_t to = from;
    while (to < limit && test(bits_[to])) ++to;
    if (to - from >= atLeast) runs.push_back({from, to});
    from = to + 1;
  }
  return runs;
}

std::vector<JudgedBits::Run> JudgedBits::tapeRuns(std::size_t limit) const {
  return runsOf([](JudgedBit bit) { return bit.steady; }, kTapeBits, limit);
}

std::size_t JudgedBits::changesIn(Run run) const {
  std::size_t changes = 0;
  for (std::size_t i = run.from + 1; i < run.to; ++i) changes += bits_[i].one != bits_[i - 1].one;
  return changes;
}

// The last two are left out: they lie on the edge of what comes there.
bool JudgedBits::equalBefore(std::size_t bit, std::size_t count) const {
  return bit >= count + 2 && changesIn({bit - 2 - count, bit - 2}) == 0;
}

// A tone is one bit over and over, or the two in turn, and music does not keep step for long.
bool JudgedBits::holdsData(Run run) const {
  const std::size_t length = run.to - run.from, changes = changesIn(run);
  return std::min(changes, length - changes) >= (length >= 96 ? 3 : length >= 40 ? 12 : length);
}

float JudgedBits::power(std::size_t from, std::size_t to) const {
  to = std::min(to, bits_.size());
  float sum = 0.0f;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<float>(bits_[i].size * bits_[i].size);
  return from < to ? sum / static_cast<float>(to - from) : 0.0f;
}

std::int32_t JudgedBits::positionOf(std::size_t bit) const {
  const std::size_t bytes = std::min((bit + 1) / 8, byteEnds_.size());
  return static_cast<std::int32_t>((bytes == 0 ? start_ : byteEnds_[bytes - 1]) +
                                   static_cast<double>(bit + 1 - 8 * bytes) * period_);
}

std::optional<JudgedBits::Break> JudgedBits::breakBefore(double leaderStart) const {
  // Back to the last change of bits in tape signal: the end of the data so far. The longest
  // stretch between there and the leader that is not tape, and has a weak bit, is the break.
  Run longest{0, 0};
  std::size_t steady = 0, tapeFrom = bits_.size();
  bool weak = false, changed = false;
  for (std::size_t i = bits_.size(); i-- > 0 && !(changed && steady >= kTapeBits);) {
    weak |= bits_[i].weak;
    steady = bits_[i].steady ? steady + 1 : 0;
    changed = steady > 1 && (changed || bits_[i].one != bits_[i + 1].one);
    if (steady < kTapeBits && i > 0) continue;
    const std::size_t from = i + steady;
    if (weak && tapeFrom > from + (longest.to - longest.from) &&
        positionOf(from) < leaderStart + 8 * period_)
      longest = {from, tapeFrom};
    tapeFrom = i;
    weak = false;
  }
  const std::size_t length = longest.to - longest.from;
  const std::size_t bit = longest.to - std::min(length / 2, kLastReachBits);
  // The danger is a dropout in a long run of equal bytes that a sync byte happens to follow.
  if (length > kLongestPauseBits) return Break{bit, Break::LongPause, true};
  if (length > kCoastBits)
    return Break{bit, Break::Pause,
                 length > kLongestDropoutBits || !equalBefore(longest.from, kEqualRun.bits())};
  const bool betweenBytes = length >= kLeastGapBits && (longest.from + 1) % 8 <= 1 + kStrayBits;
  const bool behindData = length > 0 && !equalBefore(longest.from, kTapeBits);
  if (!betweenBytes && !behindData) return std::nullopt;
  return Break{bit, Break::Short, betweenBytes && behindData};
}

JudgedBits::Break JudgedBits::breakAt(double position) const {
  const double bits = std::max((position - start_) / period_, 0.0);
  return {std::min(static_cast<std::size_t>(bits), bits_.size()), Break::Short, true};
}

void JudgedBits::cutAt(const Break& at) {
  bits_.resize(at.bit);
  sizes_.resize(at.bit);
  byteEnds_.resize(at.bit / 8);
}

// Behind the last bit of the file's signal. A dropout is bridged; a pause only where data
// follows, since a tone behind it may be anything.
JudgedBits::Ending JudgedBits::signalEnd(std::size_t limit) const {
  const std::vector<Run> tape = tapeRuns(limit);
  const std::vector<Run> strong =
      runsOf([](JudgedBit bit) { return bit.strong; }, kLastBits, limit);
  std::size_t end = 0, reached = 0;
  bool tone = false;
  auto s = strong.begin();
  for (auto t = tape.begin();;) {
    if (t != tape.end() && t->from <= reached + kLongestPauseBits &&
        (s == strong.end() || s->from > reached + kLastReachBits || t->from <= s->from)) {
      const bool goesOn = (end == reached && t->from <= end + kCoastBits) || holdsData(*t);
      tone = !goesOn && (tone || t->to - t->from >= kLastReachBits);
      reached = std::max(reached, t++->to);
      if (goesOn) end = reached;
    } else if (s != strong.end() && s->from <= reached + kLastReachBits) {
      if (end == reached) end = std::max(end, s->to);
      reached = std::max(reached, s++->to);
    } else {
      // The tone may be the rest of a run of equal bytes.
      return {end, end / 8, tone && equalBefore(end, kTapeBits)};
    }
  }
}

// The file's signal ends where its level falls far and stays down, if the faint signal behind
// repeats the file's own bits: print-through of its end, a turn of the reel on. A file that
// sinks into the hiss is not cut short there.
std::optional<JudgedBits::Copy> JudgedBits::copyBehind(const Ending& whole) const {
  const std::size_t signal = whole.signal;
  if (signal < kCopyBits + kLevelBits) return std::nullopt;
  // The tape's level, from the bits behind the leader on which the track began.
  std::vector<float> first(sizes_.begin(), sizes_.begin() + kLevelBits);
  std::nth_element(first.begin(), first.begin() + kLevelBits / 2, first.end());
  const float level = first[kLevelBits / 2];
  const auto faint = static_cast<float>(level * kFaintCopyLevel);
  std::size_t loud = signal;
  while (loud > 0 && sizes_[loud - 1] < faint) --loud;
  // The edges, where both signals are heard, are left out of the comparison.
  if (loud < kLevelBits || signal - loud < kCopyBits) return std::nullopt;
  std::vector<std::uint8_t> copy, original;
  for (std::size_t i = 0; i < signal - kRingingBits; ++i)
    (i < loud ? original : copy).push_back(bits_[i].one);
  const std::optional<long> at = whereRepeated(std::span(copy).subspan(kRingingBits), original);
  if (!at) return std::nullopt;
  std::vector<float> tail(sizes_.begin() + static_cast<std::ptrdiff_t>(loud),
                          sizes_.begin() + static_cast<std::ptrdiff_t>(signal));
  std::nth_element(tail.begin(), tail.begin() + std::ssize(tail) / 2, tail.end());
  return Copy{loud, signal, *at - static_cast<long>(kRingingBits),
              20.0 * std::log10(std::max(tail[tail.size() / 2], 1e-9f) / level)};
}

// A file carries no length, so only the way its signal ends tells whether that is its own end
// or a dropout's doing. Behind a faint copy of its end, the track is over where the copy is.
JudgedBits::Ending JudgedBits::ending(float level, const std::optional<Copy>& copy,
                                      const Ending& whole) const {
  const std::size_t limit = copy ? copy->from : bits_.size();
  const std::size_t track = copy ? copy->to : bits_.size();
  Ending e = copy ? signalEnd(limit) : whole;
  const std::size_t end = e.signal;
  const float rung = kRung * JudgedBit::kSizeSteps * level;
  const float least = std::max(JudgedBit::kSizeSteps * JudgedBit::kSizeSteps, rung * rung);
  const float pause = std::max(power(end + kLastReachBits, end + 3 * kLastReachBits), least);
  // A file that ends in a dropout goes on as long as its bytes stand out from the pause.
  for (; e.bytes < std::min(byteEnds_.size(), limit / 8); ++e.bytes) {
    const std::size_t from = std::max(8 * e.bytes, end) + kRingingBits - 1, to = 8 * e.bytes + 8;
    if (from < to && power(from + (8 * e.bytes <= end && from + 2 < to), to) < kHeard * pause)
      break;
  }
  const std::size_t last = 8 * e.bytes, behind = std::max(last, end + kRingingBits);
  // Behind the recording's end there is nothing at all, not even noise.
  const bool tapeRuns = power(behind, behind + 4) > 0.0f;
  // A bit as loud as the tape is no ring: the count of the bits is a bit off, whatever lies
  // behind it.
  const bool strayBit = end > last && bits_[last].strong;
  const bool cutShort = end > last + kStrayBits || strayBit;
  // It faded, and so far that more bytes might not have been heard.
  const bool faded = tapeRuns && last > 0 &&
                     ((end < last && last - end < kLastBits) ||
                      (power(last - kLastBits, last) < kClear * pause && !bits_[last - 1].strong));
  // Something is there, too faint to be read or too short to be told from a click.
  const auto rest = std::span(bits_).subspan(std::min(behind, bits_.size()));
  const bool goesOn =
      power(behind, behind + 8) > (end > last ? kFaintest : kFaint) * pause ||
      power(behind, behind + 16) > kFainter * pause ||
      std::any_of(rest.begin(), rest.begin() + std::min(rest.size(), kLastReachBits),
                  [](JudgedBit bit) { return bit.strong; });
  // What was taken for the pause is louder than the pause later on: it is the tape, far down.
  const bool sunk = track > end + 6 * kLastReachBits &&
                    pause > kFaintest * std::max(power(track - 3 * kLastReachBits, track), least);
  // Or the signal stopped at once, a bit or two before the end of a byte.
  const bool early = end < last && last - end < kLastBits &&
                     bits_[last - 1].size < kRings * level * JudgedBit::kSizeSteps;
  e.miscounted = (cutShort || early) && tapeRuns && (!goesOn || strayBit) && !sunk && !e.open;
  e.open |= cutShort || faded || goesOn || sunk;
  e.faded = faded;
  e.signalStops = !tapeRuns;
  return e;
}

void JudgedBits::noteFlaws(Reading& file) const {
  std::optional<std::size_t> lost;
  const auto lostFrom = [&](std::size_t bit) {
    if (std::exchange(lost, bit) == bit) return;
    file.flaws.push_back({Doubt::ClockLost, positionOf(bit), static_cast<std::int32_t>(bit / 8)});
    ++file.alerts;
  };
  // The clock was last seen in step at a change of bits in tape signal, and last held by
  // any run of sound bits.
  std::size_t steady = 0, sound = 0, inStep = 0, held = 0;
  auto slip = slips_.begin();
  for (std::size_t i = 0; i < 8 * file.bytes.size(); ++i) {
    const JudgedBit bit = bits_[i];
    for (; slip != slips_.end() && *slip == i; ++slip) lostFrom(inStep);
    steady = bit.steady ? steady + 1 : 0;
    sound = bit.weak ? 0 : sound + 1;
    if (steady >= kTapeBits) inStep = bit.one != bits_[i - 1].one ? i : inStep;
    if (sound >= kTapeBits / 2) held = i;
    if (i == held + kCoastBits + kTapeBits / 2) lostFrom(held + 1);
    if (!bit.weak) continue;
    ++file.weak;
    // What weakened a bit has touched its neighbours.
    const auto first = static_cast<std::int32_t>((std::max<std::size_t>(i, 1) - 1) / 8);
    const auto last = std::min(static_cast<std::int32_t>((i + 1) / 8), file.size() - 1);
    if (!file.flaws.empty() && file.flaws.back().doubt == Doubt::Weak &&
        file.flaws.back().last + 1 >= first)
      file.flaws.back().last = last;
    else
      file.flaws.push_back({Doubt::Weak, positionOf(i), first, last});
  }
  std::stable_sort(file.flaws.begin(), file.flaws.end(), byFirstByte);
}

namespace {

// The tape's level about each bit in turn, for its odds: so many bits either side, in sums
// that move on with the bit. The quieter side counts, as at a dropout's edge: the bits of the
// louder may be past it.
class LevelAround {
 public:
  explicit LevelAround(std::span<const JudgedBit> bits) : bits_(bits) {
    for (std::size_t k = 1; k <= kAround && k < bits_.size(); ++k) after_ += bits_[k].size;
  }

  // Of bit `at`, the bits before it all asked for in their order.
  float of(std::size_t at) {
    const std::size_t before = std::min(at, kAround),
                      after = std::min(bits_.size() - 1 - at, kAround);
    float quieter = std::numeric_limits<float>::max();
    if (before > 0) quieter = static_cast<float>(before_) / static_cast<float>(before);
    if (after > 0)
      quieter = std::min(quieter, static_cast<float>(after_) / static_cast<float>(after));
    before_ += bits_[at].size;
    if (at >= kAround) before_ -= bits_[at - kAround].size;
    if (at + 1 < bits_.size()) after_ -= bits_[at + 1].size;
    if (at + 1 + kAround < bits_.size()) after_ += bits_[at + 1 + kAround].size;
    return before + after == 0 ? 0.0f : quieter / JudgedBit::kSizeSteps;
  }

 private:
  std::span<const JudgedBit> bits_;
  long before_ = 0, after_ = 0;
};

}  // namespace

Reading JudgedBits::file(float level) const {
  const Ending whole = signalEnd(bits_.size());
  const std::optional<Copy> copy = copyBehind(whole);
  const Ending e = ending(level, copy, whole);
  Reading file;
  file.bytes.resize(e.bytes);
  for (std::size_t i = 0; i < 8 * e.bytes; ++i)
    file.bytes[i / 8] = static_cast<std::uint8_t>(file.bytes[i / 8] << 1 | bits_[i].one);
  // A bit's odds take the level of the bits either way of it, behind the bytes too.
  const std::size_t count = 8 * e.bytes;
  std::vector<JudgedBit> near(
      bits_.begin(),
      bits_.begin() + static_cast<std::ptrdiff_t>(std::min(bits_.size(), count + kAround + 1)));
  file.odds = std::make_shared<const BitOdds>([count, bits = std::move(near)] {
    std::vector<float> odds(count);
    LevelAround around(bits);
    for (std::size_t i = 0; i < count; ++i) odds[i] = logOdds(bits[i], around.of(i));
    return odds;
  });
  file.byteEnds.assign(byteEnds_.begin(), byteEnds_.begin() + file.size());
  file.syncEnd = static_cast<std::int32_t>(start_ + 0.5);
  file.end = e.bytes > 0 ? file.byteEnds.back() : file.syncEnd;
  // Behind the last bits of the track there is nothing only where the recording ends.
  file.ending = e.faded ? FileEnd::Fade : e.signalStops ? FileEnd::RecordingEnds : FileEnd::Plain;
  noteFlaws(file);
  // Where a slip was seen, that accounts for it.
  if (e.miscounted && file.alerts == 0) file.doubt({Doubt::Miscounted, file.syncEnd, 0});
  if (e.open)
    file.doubt({Doubt::OpenEnd, positionOf(std::min(e.signal, 8 * e.bytes)),
                static_cast<std::int32_t>(std::min(e.signal / 8, e.bytes))});
  if (copy) {
    const std::int32_t from = positionOf(copy->from);
    file.copyBehind =
        PrintThrough{{from, positionOf(copy->to)},
                     0,
                     copy->levelDb,
                     positionOf(static_cast<std::size_t>(std::max(copy->copied, 0L))) - from};
  }
  return file;
}

std::vector<Stretch> JudgedBits::dataFrom(std::int64_t from) const {
  // A filter that does not suit the tape leaves its bits strong, though not steady.
  std::vector<Run> tape =
      runsOf([](JudgedBit bit) { return bit.steady || bit.strong; }, kTapeBits, bits_.size());
  std::erase_if(tape, [&](Run run) { return positionOf(run.from) < from; });
  std::vector<Stretch> data;
  for (auto run = tape.begin(); run != tape.end();) {
    Run stretch = *run;
    bool holds = false;
    for (; run != tape.end() && run->from <= stretch.to + kLongestPauseBits; ++run) {
      holds = holds || holdsData(*run);
      stretch.to = run->to;
    }
    if (holds) data.push_back({positionOf(stretch.from), positionOf(stretch.to)});
  }
  return data;
}

}  // namespace prep
