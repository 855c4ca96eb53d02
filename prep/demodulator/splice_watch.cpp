#include "prep/demodulator/splice_watch.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

namespace prep {

namespace {

using track::kAnchor, track::kEdge, track::kHealthy, track::kAveraged;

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
// One in so many, for as many as the running means above take.
constexpr auto kOneIn = [] {
  std::array<float, static_cast<std::size_t>(kAveraged) + 1> oneIn{};
  for (std::size_t n = 1; n < oneIn.size(); ++n) oneIn[n] = 1.0f / static_cast<float>(n);
  return oneIn;
}();

}  // namespace

void SpliceWatch::Steps::push(const Step& step) {
  if ((count_ + 1) * kWords > words_.size())
    words_.resize(std::max<std::size_t>(2 * words_.size(), 1024 * kWords));
  long long* const to = &words_[count_ * kWords];
#if defined(__x86_64__) && defined(__SSE2__)
  // Whole words, in the order of the log: the processor writes them out a line at a time.
  long long words[kWords];
  std::memcpy(words, &step, sizeof words);
  for (std::size_t i = 0; i < kWords; ++i) _mm_stream_si64(to + i, words[i]);
#else
  std::memcpy(to, &step, sizeof step);
#endif
  ++count_;
}

// Streamed stores keep no order with the others: a fence puts them before the hand-on.
void SpliceWatch::Steps::handOn() {
#if defined(__x86_64__) && defined(__SSE2__)
  _mm_sfence();
#endif
}

void SpliceWatch::read(const WatchedCell& cell) {
  const std::size_t bit = read_++;
  cells_[bit % kRing] = cell;
  // This cell's place, and that of the one whose bits about it are now all read.
  place(ahead(bit));
  place(ahead(bit) - kPatternSide);
}

void SpliceWatch::write(std::size_t bit, const WatchedCell& cell) { cells_[bit % kRing] = cell; }

void SpliceWatch::placeFrom(std::size_t from, std::size_t last) {
  for (long at = ahead(from); at <= ahead(last); ++at) place(at);
}

void SpliceWatch::place(long at) {
  const WatchedCell& c = cell(at);
  const std::size_t here = slot(at);
  sizes_.set(here, std::fabs(c.middle));
  clocked_.set(here, c.time + c.late);
  leaning_.set(here, kPatterns);
  if (at + kPatternSide >= ahead(read_)) return;
  int pattern = 0;
  for (long i = at - kPatternSide; i <= at + kPatternSide; ++i)
    pattern = pattern << 1 | int{cell(i).middle > 0.0f};
  patterns_[here] = static_cast<std::uint8_t>(pattern);
  if (c.steered) leaning_.set(here, static_cast<std::uint8_t>(pattern));
}

float SpliceWatch::leastSize(long from, long count) const {
  const float* size = &sizes_.of[slot(from)];
  float least = size[0];
  for (long i = 1; i < count; ++i) least = std::min(least, size[i]);
  return least;
}

// The middle of kAnchor cells where the clock found it.
double SpliceWatch::clockedAt(long from) const {
  const double* clocked = &clocked_.of[slot(from)];
  double sum = 0.0;
  for (long i = 0; i < kAnchor; ++i) sum += clocked[i];
  return sum / kAnchor;
}

// The middle of kAnchor healthy cells, where the wave itself has it. Where the clock read a cell,
// the bits about it move the middle it finds, as this tape has shown: once they are read, that
// lean is taken away.
double SpliceWatch::anchorAt(long from, double period) const {
  const std::size_t first = slot(from);
  double sum = 0.0;
  for (std::size_t i = first; i < first + kAnchor; ++i) {
    sum += clocked_.of[i];
    if (leaning_.of[i] == kPatterns) continue;
    const Shape& shape = shapes_[leaning_.of[i]];
    if (shape.seen >= kShapeSeen) sum -= shape.lean * period;
  }
  return sum / kAnchor;
}

bool SpliceWatch::beyondUsual(double step) const {
  return step > kLeastStep + kStepOverUsual * usualStep_;
}

// Whether the cells across a dropout add up is told better without the lean of the bits about
// them. So short a dip may be the clock's own, finding its feet behind a splice; where the clock
// steered through a longer one, a splice in it still leaves cells that do not add up, by more
// than the clock's speed may be off across it.
void SpliceWatch::bridged(const Bridge& bridge, const WatchedCell* readAgain, double period) {
  const long first = ahead(bridge.first), end = ahead(bridge.end);
  const double leanedSpan = anchorAt(end, period) - anchorAt(first - kAnchor, period);
  constexpr double kShortDip = 2 * (kAnchor + kEdge);
  const double off = std::fabs(leanedSpan / bridge.dipPeriod - bridge.cells);
  bool sure = bridge.sure;
  const auto dipCells = static_cast<double>(bridge.dipCells);
  if (dipCells <= kShortDip || bridge.blind < track::kBlindCells)
    sure &= !beyondUsual(off * std::min(1.0, kShortDip / dipCells));
  if (!sure) slips_.push_back(bridge.first);
  for (std::size_t bit = bridge.first; bit <= bridge.last; ++bit)
    write(bit, readAgain[bit - bridge.first]);
  placeFrom(bridge.first - kPatternSide, bridge.last);
}

void SpliceWatch::take(const Log& log) {
  breaks_.insert(breaks_.end(), log.breaks.begin(), log.breaks.end());
  auto bridge = log.bridges.begin();
  for (std::size_t i = 0; i < log.steps.size(); ++i) {
    const Step& step = log.steps[i];
    const bool bridges = bridge != log.bridges.end() && bridge->step == i;
    read(bridges ? bridge->read : step.read);
    for (; bridge != log.bridges.end() && bridge->step == i; ++bridge)
      bridged(*bridge, log.cells.data() + bridge->readAgain, step.period);
    judged(step);
  }
}

void SpliceWatch::handBack(Log log) {
  log.steps.clear(), log.bridges.clear(), log.cells.clear(), log.breaks.clear();
  const std::lock_guard lock(spareLock_);
  spares_.push_back(std::move(log));
}

SpliceWatch::Log SpliceWatch::emptyLog() {
  const std::lock_guard lock(spareLock_);
  if (spares_.empty()) return {};
  Log log = std::move(spares_.back());
  spares_.pop_back();
  return log;
}

void SpliceWatch::judged(const Step& step) {
  Shape& shape = shapes_[patterns_[slot(0)]];
  const Around about = around();
  watchForSplice(step, shape);
  watchTheWave(step, about, shape);
  watchForBreaks(step, about);
  ++judged_;
}

SpliceWatch::Around SpliceWatch::around() const {
  using track::kSide;
  const float z = size(0);
  const track::Sides sides = track::sidesOf([this](long at) { return size(at); });
  float least = z;
  for (long i = 1; i <= kSide; ++i) least = std::min({least, size(-i), size(i)});
  return {(kSide * (sides.before + sides.after) + z) / (2 * kSide + 1), least};
}

// The parts of a cell by which those behind this one lie off the pace of those before it.
// None near a dropout, which is for the bridge to judge.
std::optional<double> SpliceWatch::stepHere(const Step& step) const {
  constexpr long kBehind = kEdge + 3 * kAnchor;
  if (judged_ < kBehind) return std::nullopt;
  const float healthy = kHealthy * step.level;
  if (leastSize(-kBehind, kBehind - kEdge) < healthy || leastSize(kEdge + 1, kAnchor) < healthy)
    return std::nullopt;
  const double near = anchorAt(-kEdge - kAnchor, step.period);
  const double period = (near - anchorAt(-kBehind, step.period)) / (2 * kAnchor);
  return std::fabs((anchorAt(kEdge + 1, step.period) - near) / period - (2 * kEdge + 1 + kAnchor));
}

void SpliceWatch::watchForSplice(const Step& step, const Shape& shape) {
  // Against where the bits about it lead the clock to find the middle on this tape.
  const double usual = shape.seen >= kShapeSeen ? shape.late : 0.0;
  const bool jolted = step.weak || std::fabs(cell(0).late / step.period - usual) > kJolt;
  const bool sampled = judged_ % kStepsApart == 0;
  const std::optional<double> phaseStep = jolted || sampled ? stepHere(step) : std::nullopt;
  if (!phaseStep) return;
  if (jolted && beyondUsual(*phaseStep)) slips_.push_back(bitAt(0));
  if (sampled)
    usualStep_ +=
        (*phaseStep - usualStep_) / std::min(++stepsSeen_, double{kAveraged} / kStepsApart);
}

// A splice that keeps the clock in step still breaks the wave: the cells about it show a shape
// that no pattern of bits gives on this tape. Each pattern's shape is learnt as a running mean
// over at most so many of its cells, and the spread of the cells about it over all patterns;
// the wave is taken against the level about the cell, so that a fade or a deck's gain control
// does not count.
void SpliceWatch::watchTheWave(const Step& step, const Around& around, Shape& shape) {
  if (step.inDip || around.least <= kHealthy * step.level || step.weak) return;
  const WatchedCell& c = cell(0);
  const float toLocal = 1.0f / around.mean;
  const float middle = c.middle * toLocal, boundary = c.boundary * toLocal;
  const double toCells = 1.0 / step.period;
  const auto late = static_cast<float>(c.late * toCells);
  const float dm = middle - shape.middle, db = boundary - shape.boundary, dl = late - shape.late;
  const float floor = noise_ / step.level;
  const bool known =
      shape.seen >= kShapeSeen && strays_.seen >= kStraysSeen && 2 * patternsKnown_ >= kPatterns;
  const float score = dm * dm / std::max(strays_.middle, floor * floor) +
                      db * db / std::max(strays_.boundary, floor * floor) +
                      dl * dl / std::max(strays_.late, kLeastLateSpread);
  if (known && score > kBroken) {
    slips_.push_back(bitAt(0));
    return;
  }
  shape.seen += 1.0f;
  patternsKnown_ += shape.seen == kShapeSeen;
  const float keep = kOneIn[static_cast<std::size_t>(std::min(shape.seen, kShapeAveraged))];
  shape.middle += keep * dm, shape.boundary += keep * db, shape.late += keep * dl;
  // Where the clock found the middle against the cells either way; the cells before the first
  // have no place.
  if (c.steered && judged_ >= static_cast<std::size_t>(kAnchor)) {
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
void SpliceWatch::watchForBreaks(const Step& step, const Around& around) {
  const double end = cell(0).time + 0.5 * step.period;
  bool broke = false;
  for (; nextBreak_ < breaks_.size() && static_cast<double>(breaks_[nextBreak_].at) < end;
       ++nextBreak_)
    broke |= judged_ > 0 && (step.weak || !breaks_[nextBreak_].faint);
  if (broke && !step.inDip && around.mean > kHealthy * step.level) slips_.push_back(bitAt(0));
}

}  // namespace prep
