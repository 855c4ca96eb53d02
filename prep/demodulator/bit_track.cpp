#include "prep/demodulator/bit_track.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace prep {

namespace {

// The evidence that the clock is half a cell off, in levels: what each cell may show without
// that, and what proves it. The pull on the clock is remembered for some fifty bits.
constexpr float kOffAllowed = 0.2f, kOffProven = 2.5f;
constexpr double kPullKept = 0.98;
using track::kAnchor, track::kAveraged, track::kBlindCells, track::kEdge, track::kHealthy,
    track::kSide;
// The clock was blind when so many cells were below this many times the noise. The count across
// them is sure when it comes out this near a whole number: if the clock agrees, and if not.
constexpr float kBlind = 5.0f;
constexpr double kOffAgreed = 0.4, kOffElse = 0.27;
// A bit is weak when it is smaller than the noise, or the odds for it, as a natural logarithm,
// are below this. Noise that turns a bit and carries it further the other way comes once in
// 10 000 bits at the worst level, and at that level it has long made others weak.
constexpr float kSafeOdds = JudgedBit::kSafeOdds;
// At the edge of a dropout this share of a louder neighbour spills over, and counts as noise;
// of the next but one, less.
constexpr float kSpill = 0.04f, kSpillFurther = 0.65f;
// A bit is weak too when it falls this short of the level on its lower side (a notch) or stands
// this far above its neighbours, or has this much beside it that is not the tape's (a click), by
// more than noise explains.
constexpr float kNotch = 0.35f, kClick = 1.7f, kForeign = 0.6f, kBeyondNoise = 4.5f;
// A click can also leave a bit that looks sound and is the other. The wave as it is heard then
// swings this much further than the tape's does, there and in the cells nearby.
constexpr float kSwingOverTape = 1.4f, kSwingOverNear = 1.3f;
}  // namespace

BitTrack::BitTrack(const Acquisition& start, const std::vector<WaveBreak>& breaks, Beside* beside)
    : clock_(start.clock),
      bits_(start.syncEnd, clock_.period()),
      noise_(start.noise),
      level_(clock_.leaderLevel()),
      swing_(0.0f),
      breaks_(&breaks),
      watch_(std::make_shared<SpliceWatch>(start.noise)),
      beside_(beside) {
  // The jumps before the track's first bit have no part in it.
  breaksHanded_ = static_cast<std::size_t>(
      std::partition_point(
          breaks.begin(), breaks.end(),
          [&](const WaveBreak& jump) { return static_cast<double>(jump.at) < start.syncEnd; }) -
      breaks.begin());
  for (long at = 0; at < kAhead; ++at) readCell(at);
  for (long at = 0; at < kSide; ++at) swing_ = std::max(swing_, cell(at).swing);
  // The cells before the first were the sync byte's: they are taken to be like it.
  for (long at = -kSide; at < 0; ++at) {
    cell(at) = {0.0, cell(0).middle, -cell(0).middle, swing_};
    watch_->write(bitAt(at), WatchedCell::of(cell(at)));
  }
  watch_->placeFrom(bitAt(-kSide), bitAt(kAhead - 1));
  started_ = true;
}

void BitTrack::readTo(double time) {
  while (cell(0).time < time) {
    readCell(kAhead);
    const JudgedBit bit = judge();
    SpliceWatch::Step step;
    step.read = WatchedCell::of(cell(kAhead));
    step.period = clock_.period();
    step.level = level_;
    step.weak = bit.weak;
    step.inDip = dip_.has_value();
    log_.steps.push(step);
    bits_.add(bit, cell(0).time, size(0));
  }
  if (log_.steps.size() >= kStepsHandedOn) handOn();
}

void BitTrack::handOn() {
  if (log_.steps.empty()) return;
  log_.breaks.assign(breaks_->begin() + static_cast<std::ptrdiff_t>(breaksHanded_), breaks_->end());
  breaksHanded_ = breaks_->size();
  SpliceWatch::Steps::handOn();
  beside_->post([watch = watch_, log = std::move(log_)]() mutable {
    watch->take(log);
    watch->handBack(std::move(log));
  });
  log_ = watch_->emptyLog();
  log_.steps.reserve(kStepsHandedOn + kStepsReadAtOnce);
}

JudgedBits& BitTrack::watchedBits() {
  handOn();
  beside_->finish();
  const std::vector<std::size_t>& slips = watch_->slips();
  for (; slipsTaken_ < slips.size(); ++slipsTaken_) bits_.slipAt(slips[slipsTaken_]);
  return bits_;
}

void BitTrack::readCell(long at) {
  clock_.next(cell(at));
  if (!started_) watch_->read(WatchedCell::of(cell(at)));
  keepOnTheMiddles(at);
  bridgeDropouts(at);
}

// Between two different bits the wave passes through the middle level. A clock that finds it
// there at the cells' middles, and at full level on their boundaries, is half a cell off.
void BitTrack::keepOnTheMiddles(long at) {
  const Cell& c = cell(at);
  const float evidence = (std::fabs(c.boundary) - std::fabs(c.middle)) / level_;
  onBoundaries_ = std::max(0.0f, onBoundaries_ + std::min(evidence, 1.0f) - kOffAllowed);
  pulled_ = kPullKept * pulled_ + c.late;
  if (onBoundaries_ < kOffProven) return;
  // The nearest middles lie against the way the clock was pulled onto the boundaries.
  clock_.shift(pulled_ < 0.0 ? 0.5 : -0.5);
  onBoundaries_ = 0.0f;
  if (dip_)
    dip_->shifted = true;
  else
    bits_.slipAt(bitAt(at));
}

// The middle of kAnchor cells where the clock found it.
double BitTrack::clockedAt(long from) {
  double sum = 0.0;
  for (long i = from; i < from + kAnchor; ++i) sum += cell(i).time + cell(i).late;
  return sum / kAnchor;
}

// The clock enters a dropout with a jolt and coasts on what it knew. Once it is through, the
// healthy tape on both sides tells better how many cells lie between, and where: they are read
// again.
void BitTrack::bridgeDropouts(long at) {
  const bool healthy = size(at) > kHealthy * level_;
  if (!dip_ && healthy) return;
  if (!dip_) dip_ = Dip{clock_.period()};
  ++dip_->cells;
  dip_->blind += size(at) < kBlind * noise_;
  dip_->healthy = healthy ? dip_->healthy + 1 : 0;
  const long first = at + 1 - dip_->cells - kEdge, end = at + 1 - kAnchor;
  const bool inReach = first >= kAnchor;
  if (!inReach && std::exchange(dip_->shifted, false)) bits_.slipAt(bitAt(at));
  if (dip_->healthy < kAnchor + kEdge) return;
  const Dip dip = *std::exchange(dip_, std::nullopt);
  if (!inReach) return;

  // The cells are read again where the clock found the anchors.
  const double before = clockedAt(first - kAnchor);
  const double span = clockedAt(end) - before;
  auto cells = static_cast<double>(end - first + kAnchor);
  bool sure = !dip.shifted;
  // Where it had nothing to steer by, the tape's speed counts the cells better than the clock.
  if (dip.blind >= kBlindCells) {
    const double counted = std::max(std::round(span / dip.period), 1.0);
    sure =
        std::fabs(span / dip.period - counted) < (sure && counted == cells ? kOffAgreed : kOffElse);
    clock_.shift(std::clamp(cells - counted, -1.0, 1.0));
    cells -= std::clamp(cells - counted, -1.0, 1.0);
  }
  // The watch tells whether they add up, from the cells as they were.
  const SpliceWatch::Bridge bridge{
      log_.steps.size(), bitAt(first), bitAt(end), bitAt(at), WatchedCell::of(cell(at)), cells,
      dip.period,        dip.cells,    dip.blind,  sure,      log_.cells.size()};
  for (long i = first; i <= at; ++i) {
    cell(i) = clock_.cellAt(before +
                            (static_cast<double>(i - first) + 0.5 * (kAnchor + 1)) * span / cells);
    log_.cells.push_back(WatchedCell::of(cell(i)));
  }
  if (started_) {
    log_.bridges.push_back(bridge);
  } else {
    watch_->bridged(bridge, log_.cells.data() + bridge.readAgain, clock_.period());
    log_.cells.clear();
  }
}

bool BitTrack::struckByClick() {
  const float swing = cell(0).swing;
  return swing > (kSwingOverTape + kBeyondNoise * noise_ / level_) * swing_ &&
         swing > kSwingOverNear * std::max({cell(-kSide).swing, cell(1 - kSide).swing,
                                            cell(kSide - 1).swing, cell(kSide).swing});
}

JudgedBit BitTrack::judge() {
  const float z = size(0), noise = noise_, beyondNoise = kBeyondNoise * noise;
  const auto [before, after] = track::sidesOf([this](long at) { return size(at); });
  const float lower = std::min(before, after);
  const float neighbour = std::max(size(-1), size(1));
  const float higher = std::max({before, after, neighbour});
  const float further = kSpillFurther * std::max(size(-2), size(2));
  const float spill = kSpill * std::max(std::max(neighbour, further) - z, 0.0f);
  const float disturbed = std::max(std::fabs(foreignBetween(cell(-1), cell(0))),
                                   std::fabs(foreignBetween(cell(0), cell(1))));

  const bool narrow = z < noise || 2.0f * std::max(lower, 0.5f * z) * z <
                                       kSafeOdds * (noise * noise + spill * spill);
  const bool notch = z < std::min(kNotch * lower, lower - beyondNoise);
  const bool click = z > std::max(kClick * std::max(before, after), 1.25f * level_) + beyondNoise ||
                     disturbed > kForeign * higher + beyondNoise || struckByClick();
  const bool weak = narrow || notch || click;
  const bool steady =
      !weak && z > 2.5f * noise && std::fabs(z - before) < 0.5f * before && disturbed < 0.5f * z;
  const bool strong = !weak && z > 0.5f * level_ && disturbed < 0.75f * z + beyondNoise;
  if (steady) {
    level_ += (z - level_) / kAveraged;
    swing_ += (cell(0).swing - swing_) / kAveraged;
  }
  return {cell(0).middle > 0.0f, weak, steady, strong,
          static_cast<std::uint8_t>(std::min(JudgedBit::kSizeSteps * z / noise, 255.0f))};
}

}  // namespace prep
