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
// Below this share of the level the tape is in a dropout. Beyond the cells of either edge, so
// many healthy ones hold the bridge across it.
constexpr float kHealthy = 0.6f;
constexpr long kEdge = 2, kAnchor = 6;
// The clock was blind when so many cells were below this many times the noise. The count across
// them is sure when it comes out this near a whole number: if the clock agrees, and if not.
constexpr float kBlind = 5.0f;
constexpr long kBlindCells = 8;
constexpr double kOffAgreed = 0.4, kOffElse = 0.27;
// The cells either way by which a cell is judged.
constexpr long kSide = 4;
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
// A splice, or samples that the sound card lost, jolts the clock by this part of a cell beyond
// where the bits about the cell lead it, and the cells behind it stay moved: further than
// flutter and jitter move them on this tape, of which a sample is taken every so many bits.
constexpr double kJolt = 0.09, kLeastStep = 0.03, kStepOverUsual = 4.0;
constexpr std::size_t kStepsApart = 4;
// A pattern's shape is known from so many of its cells, and averaged over at most so many; the
// spread about the shapes is known from so many cells, and once half the patterns are known. A cell
// this many times further from its shape than the spread is a break in the wave; the clock's own
// steps are never so even that the spread of where the middles lie falls below this (in cells,
// squared).
constexpr float kShapeSeen = 8.0f, kShapeAveraged = 64.0f, kStraysSeen = 64.0f, kBroken = 150.0f;
constexpr float kLeastLateSpread = 1e-4f;
// The bits over which the healthy tape's figures are averaged.
constexpr float kAveraged = 256.0f;
// One in so many, for as many as the running means above take.
constexpr auto kOneIn = [] {
  std::array<float, static_cast<std::size_t>(kAveraged) + 1> oneIn{};
  for (std::size_t n = 1; n < oneIn.size(); ++n) oneIn[n] = 1.0f / static_cast<float>(n);
  return oneIn;
}();

}  // namespace

BitTrack::BitTrack(const Acquisition& start, const std::vector<WaveBreak>& breaks)
    : breaks_(&breaks),
      clock_(start.clock),
      bits_(start.syncEnd, clock_.period()),
      noise_(start.noise),
      level_(clock_.leaderLevel()),
      swing_(0.0f) {
  for (long at = 0; at < kAhead; ++at) readCell(at);
  for (long at = 0; at < kSide; ++at) swing_ = std::max(swing_, cell(at).swing);
  // The cells before the first were the sync byte's: they are taken to be like it.
  for (long at = -kSide; at < 0; ++at) cell(at) = {0.0, cell(0).middle, -cell(0).middle, swing_};
  for (long at = -kSide; at < kAhead; ++at) place(at);
}

void BitTrack::readTo(double time) {
  while (cell(0).time < time) {
    readCell(kAhead);
    const JudgedBit bit = judge();
    Shape& shape = shapes_[patterns_[slot(0)]];
    watchForSplice(bit.weak, shape);
    watchTheWave(bit.weak, shape);
    watchForBreaks(bit.weak);
    bits_.add(bit, cell(0).time, size(0));
  }
}

void BitTrack::readCell(long at) {
  cell(at) = clock_.next();
  // This cell's place, and that of the one whose bits about it are now all read.
  place(at);
  place(at - kPatternSide);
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

bool BitTrack::beyondUsual(double step) const {
  return step > kLeastStep + kStepOverUsual * usualStep_;
}

void BitTrack::place(long at) {
  const Cell& c = cell(at);
  const std::size_t here = slot(at);
  sizes_.set(here, std::fabs(c.middle));
  clocked_.set(here, c.time + c.late);
  leaning_.set(here, kPatterns);
  if (at + kPatternSide > kAhead) return;
  int pattern = 0;
  for (long i = at - kPatternSide; i <= at + kPatternSide; ++i)
    pattern = pattern << 1 | int{cell(i).middle > 0.0f};
  patterns_[here] = static_cast<std::uint8_t>(pattern);
  if (c.steered) leaning_.set(here, static_cast<std::uint8_t>(pattern));
}

float BitTrack::leastSize(long from, long count) const {
  const float* size = &sizes_.of[slot(from)];
  float least = size[0];
  for (long i = 1; i < count; ++i) least = std::min(least, size[i]);
  return least;
}

// The middle of kAnchor cells where the clock found it.
double BitTrack::clockedAt(long from) {
  const double* clocked = &clocked_.of[slot(from)];
  double sum = 0.0;
  for (long i = 0; i < kAnchor; ++i) sum += clocked[i];
  return sum / kAnchor;
}

// The middle of kAnchor healthy cells, where the wave itself has it. Where the clock read a cell,
// the bits about it move the middle it finds, as this tape has shown: once they are read, that
// lean is taken away.
double BitTrack::anchorAt(long from) {
  const std::size_t first = slot(from);
  double sum = 0.0;
  for (std::size_t i = first; i < first + kAnchor; ++i) {
    sum += clocked_.of[i];
    if (leaning_.of[i] == kPatterns) continue;
    const Shape& shape = shapes_[leaning_.of[i]];
    if (shape.seen >= kShapeSeen) sum -= shape.lean * clock_.period();
  }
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

  // The cells are read again where the clock found the anchors; whether they add up is told
  // better without the lean of the bits about them.
  const double before = clockedAt(first - kAnchor);
  const double span = clockedAt(end) - before;
  const double leanedSpan = anchorAt(end) - anchorAt(first - kAnchor);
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
  // So short a dip may be the clock's own, finding its feet behind a splice; where the clock
  // steered through a longer one, a splice in it still leaves cells that do not add up, by more
  // than the clock's speed may be off across it.
  constexpr double kShortDip = 2 * (kAnchor + kEdge);
  const auto dipCells = static_cast<double>(dip.cells);
  const double off = std::fabs(leanedSpan / dip.period - cells);
  if (dipCells <= kShortDip || dip.blind < kBlindCells)
    sure &= !beyondUsual(off * std::min(1.0, kShortDip / dipCells));
  if (!sure) bits_.slipAt(bitAt(first));
  for (long i = first; i <= at; ++i)
    cell(i) = clock_.cellAt(before +
                            (static_cast<double>(i - first) + 0.5 * (kAnchor + 1)) * span / cells);
  for (long i = first - kPatternSide; i <= at; ++i) place(i);
}

// The parts of a cell by which those behind this one lie off the pace of those before it.
// None near a dropout, which is for the bridge to judge.
std::optional<double> BitTrack::stepHere() {
  constexpr long kBehind = kEdge + 3 * kAnchor;
  if (bits_.count() < kBehind) return std::nullopt;
  const float healthy = kHealthy * level_;
  if (leastSize(-kBehind, kBehind - kEdge) < healthy || leastSize(kEdge + 1, kAnchor) < healthy)
    return std::nullopt;
  const double near = anchorAt(-kEdge - kAnchor);
  const double period = (near - anchorAt(-kBehind)) / (2 * kAnchor);
  return std::fabs((anchorAt(kEdge + 1) - near) / period - (2 * kEdge + 1 + kAnchor));
}

void BitTrack::watchForSplice(bool weak, const Shape& shape) {
  // Against where the bits about it lead the clock to find the middle on this tape.
  const double usual = shape.seen >= kShapeSeen ? shape.late : 0.0;
  const bool jolted = weak || std::fabs(cell(0).late / clock_.period() - usual) > kJolt;
  const bool sampled = bits_.count() % kStepsApart == 0;
  const std::optional<double> step = jolted || sampled ? stepHere() : std::nullopt;
  if (!step) return;
  if (jolted && beyondUsual(*step)) bits_.slipAt(bitAt(0));
  if (sampled)
    usualStep_ += (*step - usualStep_) / std::min(++stepsSeen_, double{kAveraged} / kStepsApart);
}

// A splice that keeps the clock in step still breaks the wave: the cells about it show a shape
// that no pattern of bits gives on this tape. Each pattern's shape is learnt as a running mean
// over at most so many of its cells, and the spread of the cells about it over all patterns;
// the wave is taken against the level about the cell, so that a fade or a deck's gain control
// does not count.
void BitTrack::watchTheWave(bool weak, Shape& shape) {
  if (dip_ || aroundLeast_ <= kHealthy * level_ || weak) return;
  const Cell& c = cell(0);
  const float toLocal = 1.0f / aroundMean_;
  const float middle = c.middle * toLocal, boundary = c.boundary * toLocal;
  const double toCells = 1.0 / clock_.period();
  const auto late = static_cast<float>(c.late * toCells);
  const float dm = middle - shape.middle, db = boundary - shape.boundary, dl = late - shape.late;
  const float floor = noise_ / level_;
  const bool known =
      shape.seen >= kShapeSeen && strays_.seen >= kStraysSeen && 2 * patternsKnown_ >= kPatterns;
  const float score = dm * dm / std::max(strays_.middle, floor * floor) +
                      db * db / std::max(strays_.boundary, floor * floor) +
                      dl * dl / std::max(strays_.late, kLeastLateSpread);
  if (known && score > kBroken) {
    bits_.slipAt(bitAt(0));
    return;
  }
  shape.seen += 1.0f;
  patternsKnown_ += shape.seen == kShapeSeen;
  const float keep = kOneIn[static_cast<std::size_t>(std::min(shape.seen, kShapeAveraged))];
  shape.middle += keep * dm, shape.boundary += keep * db, shape.late += keep * dl;
  // Where the clock found the middle against the cells either way; the cells before the first
  // have no place.
  if (c.steered && bits_.count() >= static_cast<std::size_t>(kAnchor)) {
    const double either = clockedAt(-kAnchor) + clockedAt(1);
    const auto lean = static_cast<float>((c.time + c.late - 0.5 * either) * toCells);
    shape.lean += keep * (lean - shape.lean);
  }
  if (shape.seen < kShapeSeen) return;
  strays_.seen += 1.0f;
  const float spread = kOneIn[static_cast<std::size_t>(std::min(strays_.seen, kAveraged))];
  strays_.middle += spread * (dm * dm - strays_.middle);
  strays_.boundary += spread * (db * db - strays_.boundary);
  strays_.late += spread * (dl * dl - strays_.late);
}

// The wave jumps in this cell, where the tape about it is healthy: the tape behind the jump is
// not the tape before it, whatever the clock and the shapes say. A faint jump counts where the
// join left the bit weak. The first cell takes no jump from before it.
void BitTrack::watchForBreaks(bool weak) {
  const double end = cell(0).time + 0.5 * clock_.period();
  bool broke = false;
  for (; nextBreak_ < breaks_->size() && static_cast<double>((*breaks_)[nextBreak_].at) < end;
       ++nextBreak_)
    broke |= bits_.count() > 0 && (weak || !(*breaks_)[nextBreak_].faint);
  if (broke && !dip_ && aroundMean_ > kHealthy * level_) bits_.slipAt(bitAt(0));
}

bool BitTrack::struckByClick() {
  const float swing = cell(0).swing;
  return swing > (kSwingOverTape + kBeyondNoise * noise_ / level_) * swing_ &&
         swing > kSwingOverNear * std::max({cell(-kSide).swing, cell(1 - kSide).swing,
                                            cell(kSide - 1).swing, cell(kSide).swing});
}

JudgedBit BitTrack::judge() {
  const float z = size(0), noise = noise_, beyondNoise = kBeyondNoise * noise;
  float before = 0.0f, after = 0.0f, least = z;
  for (long i = 1; i <= kSide; ++i) {
    before += size(-i) / kSide;
    after += size(i) / kSide;
    least = std::min({least, size(-i), size(i)});
  }
  aroundMean_ = (kSide * (before + after) + z) / (2 * kSide + 1);
  aroundLeast_ = least;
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
