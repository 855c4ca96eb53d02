#include "prep/demodulator/acquisition.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "prep/demodulator/reading.h"

namespace prep {

namespace {

// The bits read of the leader's end, those in which the sync byte is looked for (a dropout
// may have cut the leader short of it), and those the equaliser learns from.
constexpr double kLeaderEndBits = 240;
constexpr std::size_t kSearchBits = 640, kLessonBits = 2048;
// A leader whose end is this close to its mean speed ran steadily.
constexpr double kSteadySpeed = 0.04;
// The filters are compared over so many changes of bits, as far as these limits allow.
constexpr std::size_t kLessonChanges = 96, kMostLessonBits = 8192;
// The filters are judged by the file's own bits. Through a tenth of a second of silence the
// clock coasts on nothing and meets what follows, most often the next file, on any phase of its
// wave: every filter then reads it amiss, and that drowns what the file's bits tell of them.
constexpr std::size_t kLongestSilence = 96;
// The matched filters tried for a start, spread over a whole turn, and the rounds of learning.
constexpr int kTurns = 12, kRounds = 2;
// The cells either way whose level is a cell's own, and over which the tape runs evenly.
constexpr std::size_t kNear = 4, kEven = 10;
// A bit is judged by its boundaries too, so they are learnt as well, with less weight.
constexpr float kBoundaryWeight = 0.22f;
// No tape is taken for cleaner than this share of its level.
constexpr float kLeastNoise = 0.004f;
// What a filter that has learnt nothing leaves of the neighbouring bits, as a share of the level.
constexpr float kUnlearntNoise = 0.06f;
// Odds, as natural logarithms: those of a bit that is beyond doubt, and by how much one place
// of the sync byte must beat every other to be sure.
constexpr double kCertain = 12.0, kSure = 9.0;
// Noise is seldom more than this many times its standard deviation.
constexpr double kAudible = 2.5;
// Bits of the leader that a click may have turned.
constexpr std::size_t kClicks = 2;

std::vector<Cell> readCells(BitClock clock, std::size_t count) {
  std::vector<Cell> cells(count);
  for (Cell& cell : cells) cell = clock.next();
  return cells;
}

// The clock follows what a filter that does not suit the tape makes of each pattern of bits, and
// so hides it. The tape's own speed changes slowly: the cells are read again at that pace.
std::vector<Cell> readEvenly(const BitClock& clock, std::size_t count) {
  const std::vector<Cell> cells = readCells(clock, count + 2 * kEven);
  std::vector<Cell> even;
  for (auto from = cells.begin(); even.size() < count; ++from) {
    double sum = 0.0;
    for (const Cell& c : std::span(from, 2 * kEven + 1)) sum += c.time + c.late;
    even.push_back(clock.cellAt(sum / (2 * kEven + 1)));
  }
  return even;
}

std::span<const Cell> near(const std::vector<Cell>& cells, std::size_t i) {
  return std::span(cells).subspan(i - kNear, 2 * kNear + 1);
}

// Only where the bits change does a filter show whether it suits the tape, and a file may begin
// with many equal bytes.
std::size_t cellsToLearnFrom(BitClock clock) {
  std::size_t count = 0;
  for (std::size_t changes = 0, silent = 0;
       changes < kLessonChanges && silent < kLongestSilence && count < kMostLessonBits; ++count) {
    const Cell cell = clock.next();
    const float middle = std::fabs(cell.middle), boundary = std::fabs(cell.boundary);
    changes += std::fabs(middle - boundary) > 0.5f * clock.leaderLevel();
    silent = std::max(middle, boundary) < 0.25f * clock.leaderLevel() ? silent + 1 : 0;
  }
  return count + 2 * kNear;
}

// How far the middles of the cells fall short of the wave's level about them, and their boundaries
// of being the opposite of the two bits' mean: next to nothing when the filter suits the tape and
// the clock stands on the middles.
double misfit(const BitClock& clock, std::size_t count) {
  const std::vector<Cell> cells = readEvenly(clock, count);
  double sum = 0.0, power = 0.0;
  for (std::size_t i = kNear; i + kNear < cells.size(); ++i) {
    float level = 0.0f;
    for (const Cell& c : near(cells, i))
      level = std::max({level, std::fabs(c.middle), std::fabs(c.boundary)});
    const double shortBy = level - std::fabs(cells[i].middle);
    const double lopsided = foreignBetween(cells[i], cells[i + 1]);
    sum += shortBy * shortBy + lopsided * lopsided;
    power += double{level} * level;
  }
  return power > 0.0 ? sum / power : 1.0;
}

// A clock stands on the leader's minima. Through one sign of a filter those are its zeros,
// through the other the boundaries between them: so a whole turn is tried, and the data tells.
double bestTurn(const auto& misfitOf) {
  constexpr double kStep = 2.0 * std::numbers::pi / kTurns;
  std::array<double, kTurns> misfits;
  for (int i = 0; i < kTurns; ++i) misfits[i] = misfitOf(i * kStep);
  // The best lies between those tried, where a parabola through three of them is lowest.
  const auto best = std::min_element(misfits.begin(), misfits.end()) - misfits.begin();
  const double before = misfits[(best + kTurns - 1) % kTurns] - misfits[best];
  const double after = misfits[(best + 1) % kTurns] - misfits[best];
  const double between = before + after > 0.0 ? 0.5 * (before - after) / (before + after) : 0.0;
  return (static_cast<double>(best) + between) * kStep;
}

// The bits decided in healthy tape, each at the level about it.
std::vector<Equaliser::Lesson> lessonsOf(const BitClock& clock, std::size_t count) {
  const std::vector<Cell> cells = readEvenly(clock, count);
  std::vector<Equaliser::Lesson> lessons;
  for (std::size_t i = kNear; i + kNear < cells.size(); ++i) {
    float level = 0.0f, least = std::numeric_limits<float>::max();
    for (const Cell& c : near(cells, i)) {
      level += std::fabs(c.middle) / (2 * kNear + 1);
      least = std::min(least, std::fabs(c.middle));
    }
    if (level > 0.4f * clock.leaderLevel() && least > 0.45f * level) {
      const float bit = std::copysign(level, cells[i].middle);
      lessons.push_back({cells[i].time, bit, 1.0f});
      lessons.push_back({0.5 * (cells[i].time + cells[i + 1].time),
                         -0.5f * (bit + std::copysign(level, cells[i + 1].middle)),
                         kBoundaryWeight});
    }
  }
  return lessons;
}

// In a leader every cell is like the others: what differs from the mean of its neighbours
// is hiss (the slow flicker of the level is not, and falls with the level in a dropout).
// Differences far beyond the median are the edges of dropouts, or clicks.
float noiseIn(std::span<const Cell> leader) {
  std::vector<float> steps;
  for (std::size_t i = 2; i < leader.size(); ++i)
    steps.push_back(
        std::fabs(leader[i].middle - 2.0f * leader[i - 1].middle + leader[i - 2].middle));
  if (steps.empty()) return 0.0f;
  std::sort(steps.begin(), steps.end());
  steps.erase(std::upper_bound(steps.begin(), steps.end(), 5.0f * steps[steps.size() / 2]),
              steps.end());
  double power = 0.0;
  for (const float step : steps) power += double{step} * step;
  return static_cast<float>(std::sqrt(power / (6.0 * static_cast<double>(steps.size()))));
}

struct SyncPlace {
  Acquisition::Sync sync = Acquisition::Sync::None;
  std::size_t end = 0;  // the cell behind its last
};

// The likeliest place of "zeros, then the sync byte, then anything" in the cells. A weak bit
// says little either way, so a dropout in the leader or in the sync byte is seen through.
SyncPlace findSync(const std::vector<Cell>& cells, float noise, std::uint8_t sync) {
  // What it does to the odds of a place that a cell should hold a 0, or a 1. Among neighbours
  // that are mere noise a cell says nothing, or little if it stands out from the noise itself.
  std::vector<double> odds[2];
  for (std::size_t i = 0; i < cells.size(); ++i) {
    double level = std::numeric_limits<double>::max();
    for (const std::size_t from :
         {std::max(i, kNear) - kNear, std::min(i + 1, cells.size() - kNear)}) {
      double power = 0.0;
      for (const Cell& c : std::span(cells).subspan(from, kNear)) power += c.middle * c.middle;
      level = std::min(level, std::sqrt(std::max(power / (kNear * noise * noise) - 1.0, 0.0)));
    }
    const double z = cells[i].middle / noise, size = std::fabs(z);
    const double most = level > 1.0 ? kCertain : kCertain / 3;
    const double one =
        std::clamp(2.0 * z * std::max(std::min(level, size), size - kAudible), -most, most);
    odds[0].push_back(std::numbers::ln2 - std::log1p(std::exp(one)));
    odds[1].push_back(odds[0].back() + one);
  }

  // What the sync byte's ones say against a leader that goes on, for it to be plainly there.
  const double plain = std::min(2, std::popcount(sync)) * kSure;
  constexpr double kNever = -std::numeric_limits<double>::infinity();
  SyncPlace place;
  double leader = 0.0, best = kNever, second = kNever;
  std::size_t last = cells.size() - 8;
  for (std::size_t at = 0, clicks = 0; at <= last && leader > kNever; ++at) {
    double here = leader, zeros = leader;
    for (std::size_t k = 0; k < 8; ++k) {
      const double bit = odds[sync >> (7 - k) & 1][at + k];
      here += bit > -kSure ? bit : kNever;
      zeros += odds[0][at + k];
    }
    second = std::max(second, std::min(best, here));
    if (here > best) best = here, place.end = at + 8;
    // Zeros behind a sync byte that is plainly there are data, and so is a sync byte behind them.
    if (here - zeros >= plain) last = std::min(last, at + 8);
    leader += odds[0][at];
    if (odds[0][at] <= -kSure && ++clicks > kClicks) leader = kNever;
  }
  if (last < cells.size() - 8) leader = kNever;
  if (best <= leader) return {};  // no place is likelier than a leader that goes on
  // Where no bit of a byte says anything either way, as in a dropout, the sync byte may lie as
  // well: behind the dropout a leader's worth of zeros and the sync byte may be the data of a
  // file that began there. Nearer the sync byte, the dropout lies in its leader.
  const std::size_t start = place.end - 8;
  std::size_t at = start, unheard = 0;
  while (at > 0 && unheard < 8) {
    --at;
    unheard = std::fabs(odds[1][at] - odds[0][at]) < kSure ? unheard + 1 : 0;
  }
  const bool hidden = unheard == 8 && start - (at + 8) >= static_cast<std::size_t>(kLeaderBits);
  place.sync = best - std::max(second, leader) >= kSure && !hidden ? Acquisition::Sync::Sure
                                                                   : Acquisition::Sync::Guessed;
  return place;
}

// An upright tape is turned forward by a deck's high-pass, by up to a quarter turn, and back by
// as much where edges stand in the place of its peaks.
double usualTurn(TapeKind kind) { return kind.edges ? -0.4 : 0.7; }

}  // namespace

Acquisition beforeAnyLeader(SignalWindow& signal, const PreparedLeader& first, TapeKind kind) {
  const double period = 2.0 * first.lastHalfCell;
  const auto level = static_cast<float>(first.level);
  return {BitClock(signal, Equaliser::matched(period, usualTurn(kind)), 0.0, period, level),
          kUnlearntNoise * level};
}

double acquisitionStart(const PreparedLeader& leader) {
  // Where the motor was still running up, only the very end is at the file's speed.
  const bool steady = std::fabs(leader.lastHalfCell / leader.halfCell() - 1.0) < kSteadySpeed;
  return std::max(
      leader.first + 4.0 * leader.halfCell(),
      leader.last - (steady ? kLeaderEndBits : kLeaderBits) * 2.0 * leader.lastHalfCell);
}

Acquisition acquire(SignalWindow& signal, const PreparedLeader& leader, TapeKind kind) {
  const double period = 2.0 * leader.lastHalfCell, start = acquisitionStart(leader);
  const auto clockOf = [&](const Equaliser& e) {
    return BitClock::onLeader(signal, e, start, period);
  };

  const std::size_t count = cellsToLearnFrom(clockOf(Equaliser::matched(period, usualTurn(kind))));
  const double turn = bestTurn(
      [&](double tried) { return misfit(clockOf(Equaliser::matched(period, tried)), count); });
  const Equaliser matched = Equaliser::matched(period, turn);
  Equaliser equaliser = matched;
  for (int round = 0; round < kRounds; ++round)
    equaliser = matched.taught(signal, lessonsOf(clockOf(equaliser), std::max(count, kLessonBits)));

  Acquisition found{clockOf(equaliser)};
  found.inverted = std::cos(turn - usualTurn(kind)) < 0.0;

  const std::vector<Cell> cells = readCells(found.clock, kSearchBits);
  const auto inLeader = std::partition_point(cells.begin(), cells.end(), [&](const Cell& c) {
    return c.time < leader.last - 2.0 * period;
  });
  found.noise =
      std::max(noiseIn({cells.begin(), inLeader}), kLeastNoise * found.clock.leaderLevel());
  found.clock.setNoise(found.noise);

  const SyncPlace place = findSync(readCells(found.clock, kSearchBits), found.noise, kind.sync);
  found.syncEnd = found.clock.time() - period;
  if (place.sync == Acquisition::Sync::None) return found;
  BitClock clock = found.clock;
  double syncEnd = 0.0;
  for (std::size_t i = 0; i < place.end; ++i) syncEnd = clock.next().time;
  // The analysis sees a leader a bit or two shorter than it is.
  if ((syncEnd - leader.first) / period < kLeaderBits + 8 - 4) return found;
  found.sync = place.sync;
  found.clock = clock;
  found.syncEnd = syncEnd;
  return found;
}

}  // namespace prep
