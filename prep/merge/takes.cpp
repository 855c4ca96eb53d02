#include "prep/merge/takes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "prep/demodulator/judged_bits.h"

namespace prep {

namespace {

using Votes = std::vector<float>;
constexpr std::size_t kNone = MergedFile::kNone;

// A bit of a filtered wave's reading, outside the places its judge doubts, counts as sure.
constexpr float kFilteredOdds = 2.0f * kSureOdds;
// Files are told one from another by the bits behind their sync bytes: so many, of which
// this share at most may differ where both takes are sure.
constexpr std::size_t kCompared = 512, kLeastCompared = 32, kShareDiffering = 8;
// A take may slip so many bits against another in a file. A slip costs as much as so many
// sure bits that differ: random data pays that back within a few bytes, and a run of equal
// bits never asks for one.
constexpr int kReach = 8;
constexpr float kSlipCost = 6.0f * kSureOdds;
// The bits either side of a slip that show where it lies, if the other take is sure there.
constexpr long kAroundSlip = 16;
// Takes that differ, each sure, in so many bits of a stretch this long are of other tapes.
constexpr std::size_t kStretch = 64, kDifferingInStretch = 16;

bool sure(float odds) { return std::fabs(odds) >= kSureOdds; }
bool weak(float odds) { return std::fabs(odds) < JudgedBit::kSafeOdds; }
bool differ(float a, float b) { return (a > 0.0f) != (b > 0.0f) && a != 0.0f && b != 0.0f; }
std::uint32_t maskOf(std::size_t take) { return std::uint32_t{1} << take; }

std::int32_t lastByte(const Flaw& flaw, std::int32_t size) { return std::min(flaw.last, size - 1); }

bool isEnd(Doubt doubt) {
  return doubt == Doubt::OpenEnd || doubt == Doubt::RecordingEnds || doubt == Doubt::Miscounted;
}

// Whether two files are one: their first bits agree wherever both are sure.
bool sameFile(const Votes& a, const Votes& b) {
  std::size_t compared = 0, differing = 0;
  for (std::size_t i = 0; i < std::min({a.size(), b.size(), kCompared}); ++i) {
    if (!sure(a[i]) || !sure(b[i])) continue;
    ++compared;
    differing += differ(a[i], b[i]);
  }
  return compared >= kLeastCompared && differing * kShareDiffering <= compared;
}

// Where the bits of `b` lie against those of `a`: for each bit of `a`, and for as many bits
// behind its last as `b` has, the bit of `b`, or none.
struct Alignment {
  std::vector<long> at;     // of b, for each bit of a; -1: b has none there
  long behind = 0;          // b's bits lie this many further on than a's behind a's last
  std::vector<long> slips;  // bits of a where b slipped
};

Alignment aligned(const Votes& a, const Votes& b) {
  constexpr int kStates = 2 * kReach + 1;
  constexpr float kNever = std::numeric_limits<float>::infinity();
  const long na = std::ssize(a), nb = std::ssize(b);
  const auto cost = [&](long i, long j) {
    if (j < 0 || j >= nb || !differ(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(j)]))
      return 0.0f;
    return std::min({std::fabs(a[static_cast<std::size_t>(i)]),
                     std::fabs(b[static_cast<std::size_t>(j)]), kSureOdds});
  };
  // State d: bit i of a lies on bit i + d - kReach of b. Steps: 0 in step, 1 b lost a bit (a's
  // has no partner), 2 b has one more (one of b's is passed over).
  std::vector<float> now(kStates, kNever), next(kStates);
  now[kReach] = 0.0f;
  std::vector<std::uint8_t> steps(static_cast<std::size_t>(na * kStates));
  for (long i = 0; i < na; ++i) {
    for (int d = 0; d < kStates; ++d) {
      const long j = i + d - kReach;
      float best = now[static_cast<std::size_t>(d)] + cost(i, j);
      std::uint8_t step = 0;
      if (d + 1 < kStates && now[static_cast<std::size_t>(d + 1)] + kSlipCost < best) {
        best = now[static_cast<std::size_t>(d + 1)] + kSlipCost;
        step = 1;
      }
      if (d > 0 && now[static_cast<std::size_t>(d - 1)] + kSlipCost + cost(i, j) < best) {
        best = now[static_cast<std::size_t>(d - 1)] + kSlipCost + cost(i, j);
        step = 2;
      }
      next[static_cast<std::size_t>(d)] = best;
      steps[static_cast<std::size_t>(i * kStates + d)] = step;
    }
    std::swap(now, next);
  }
  Alignment result;
  result.at.assign(static_cast<std::size_t>(na), -1);
  int d = static_cast<int>(std::min_element(now.begin(), now.end()) - now.begin());
  result.behind = d - kReach;
  for (long i = na; i-- > 0;) {
    const std::uint8_t step = steps[static_cast<std::size_t>(i * kStates + d)];
    const long j = i + d - kReach;
    if (step != 1 && j >= 0 && j < nb) result.at[static_cast<std::size_t>(i)] = j;
    if (step != 0) result.slips.push_back(i);
    d += step == 1 ? 1 : step == 2 ? -1 : 0;
  }
  std::reverse(result.slips.begin(), result.slips.end());
  return result;
}

// Bytes in doubt, for choosing the take the others are aligned to.
long doubted(const TakeFile& file) {
  long bytes = 0;
  for (const Flaw& f : file.doubts)
    bytes += f.doubt == Doubt::ClockLost || f.doubt == Doubt::Miscounted
                 ? file.reading.size() + 1
                 : std::max(0, lastByte(f, file.reading.size()) - f.first + 1);
  return bytes;
}

// The files of the takes, matched in order by their bits: for each file, its index in each take.
std::vector<std::vector<std::size_t>> matched(const std::vector<Take>& takes,
                                              const std::vector<std::vector<Votes>>& votes) {
  std::vector<std::vector<std::size_t>> groups;
  for (std::size_t t = 0; t < takes.size(); ++t) {
    const std::size_t n = groups.size(), m = takes[t].files.size();
    const auto first = [&](const std::vector<std::size_t>& g) -> const Votes& {
      const auto k = static_cast<std::size_t>(
          std::find_if(g.begin(), g.end(), [](std::size_t f) { return f != kNone; }) - g.begin());
      return votes[k][g[k]];
    };
    // The longest run in order of files that are one: what is left is in one take only.
    std::vector<std::vector<int>> longest(n + 1, std::vector<int>(m + 1, 0));
    std::vector<std::vector<bool>> same(n, std::vector<bool>(m));
    for (std::size_t i = n; i-- > 0;)
      for (std::size_t j = m; j-- > 0;) {
        same[i][j] = sameFile(first(groups[i]), votes[t][j]);
        longest[i][j] =
            same[i][j] ? longest[i + 1][j + 1] + 1 : std::max(longest[i + 1][j], longest[i][j + 1]);
      }
    // None is one with another: they are paired in order.
    const bool byOrder = n > 0 && longest[0][0] == 0;
    std::vector<std::vector<std::size_t>> merged;
    const auto add = [&](const std::vector<std::size_t>* g, std::size_t j) {
      merged.push_back(g != nullptr ? *g : std::vector<std::size_t>(takes.size(), kNone));
      merged.back()[t] = j;
    };
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
      // Two files at the same place in the order of both takes are one, whatever their bits:
      // the merge shows how they differ.
      if (i < n && j < m && (byOrder || same[i][j] || longest[i + 1][j + 1] == longest[i][j])) {
        add(&groups[i++], j++);
      } else if (i < n && (j == m || longest[i + 1][j] >= longest[i][j + 1])) {
        add(&groups[i++], kNone);
      } else {
        add(nullptr, j++);
      }
    }
    groups = std::move(merged);
  }
  return groups;
}

class FileMerge {
 public:
  FileMerge(const std::vector<Take>& takes, const std::vector<std::vector<Votes>>& votes,
            const std::vector<std::size_t>& in, std::size_t index, MergedTape& tape)
      : takes_(takes), votes_(votes), in_(in), index_(index), tape_(tape) {
    for (std::size_t t = 0; t < in.size(); ++t)
      if (in[t] != kNone && (reference_ == kNone || doubted(file(t)) < doubted(file(reference_))))
        reference_ = t;
  }

  MergedFile merge() {
    const Votes& a = votes_[reference_][in_[reference_]];
    std::vector<Alignment> alignments(in_.size());
    long length = std::ssize(a);
    for (std::size_t t = 0; t < in_.size(); ++t) {
      if (in_[t] == kNone) continue;
      const Votes& b = votes_[t][in_[t]];
      alignments[t] = t == reference_ ? Alignment{identity(a.size()), 0, {}} : aligned(a, b);
      length = std::max(length, std::ssize(b) - alignments[t].behind);
    }
    // The bits of every take on the bits of the merge.
    sums_.assign(static_cast<std::size_t>(length), 0.0f);
    takeVotes_.assign(in_.size(), Votes(sums_.size(), 0.0f));
    reach_.assign(in_.size(), 0);
    for (std::size_t t = 0; t < in_.size(); ++t) {
      if (in_[t] == kNone) continue;
      const Votes& b = votes_[t][in_[t]];
      for (long i = 0; i < length; ++i) {
        const long j = i < std::ssize(a) ? alignments[t].at[static_cast<std::size_t>(i)]
                                         : i + alignments[t].behind;
        if (j < 0 || j >= std::ssize(b)) continue;
        takeVotes_[t][static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(j)];
        reach_[t] = i + 1;
      }
      for (std::size_t i = 0; i < sums_.size(); ++i) sums_[i] += takeVotes_[t][i];
    }
    splitOff();

    MergedFile merged;
    merged.in = in_;
    std::size_t shape = 0;  // the first take that has it
    while (in_[shape] == kNone) ++shape;
    merged.reading = file(shape).reading;
    Reading& r = merged.reading;
    const std::int32_t bytes = endOf();
    // A length to the nearest byte may reach past the last bit a take has: those bits have no
    // odds either way, and are in doubt.
    const auto bits = static_cast<std::size_t>(8 * bytes);
    if (sums_.size() < bits) {
      sums_.resize(bits, 0.0f);
      for (Votes& votes : takeVotes_) votes.resize(bits, 0.0f);
    }
    r.bytes.assign(static_cast<std::size_t>(bytes), 0);
    const std::vector<float> odds(sums_.begin(), sums_.begin() + 8 * bytes);
    for (std::size_t i = 0; i < odds.size(); ++i)
      r.bytes[i / 8] = static_cast<std::uint8_t>(r.bytes[i / 8] << 1 | (odds[i] > 0.0f));
    r.odds = std::make_shared<const BitOdds>(odds);
    reshape(r, shape);
    r.flaws.clear();
    // The doubts of the whole file lie where their first bytes do in the merge: on its own clock,
    // and not on that of the take they came from.
    for (Flaw& f : ends_) f.position = positionOf(r, 8L * f.first);
    merged.doubts.insert(merged.doubts.begin(), ends_.begin(), ends_.end());
    doubtTheBits(merged, bytes);
    doubtTheCount(merged, bytes);
    for (std::size_t t = 0; t < in_.size(); ++t)
      if (in_[t] != kNone && t != reference_) doubtTheSlips(merged, alignments[t], t);
    std::stable_sort(merged.doubts.begin(), merged.doubts.end(), byFirstByte);
    r.flaws = merged.doubts;
    return merged;
  }

 private:
  const TakeFile& file(std::size_t take) const { return takes_[take].files[in_[take]]; }
  static std::vector<long> identity(std::size_t n) {
    std::vector<long> at(n);
    for (std::size_t i = 0; i < n; ++i) at[i] = static_cast<long>(i);
    return at;
  }
  std::int32_t positionOf(const Reading& r, long bit) const {
    return r.positionOf(static_cast<std::int32_t>(std::clamp<long>(bit / 8, 0, r.size())));
  }

  // Its length: that of the takes that end as a file does, or else the longest. The doubts
  // about its ends hold only where every take that reaches that far shares them.
  std::int32_t endOf() {
    std::int32_t longest = 0, clean = -1;
    std::vector<std::int32_t> lengths(in_.size(), -1);
    std::vector<bool> endsCleanly(in_.size(), false);
    for (std::size_t t = 0; t < in_.size(); ++t) {
      if (in_[t] == kNone) continue;
      lengths[t] = static_cast<std::int32_t>((reach_[t] + 4) / 8);  // to the nearest byte
      longest = std::max(longest, lengths[t]);
      const auto& d = file(t).doubts;
      endsCleanly[t] =
          std::none_of(d.begin(), d.end(), [](const Flaw& f) { return isEnd(f.doubt); });
      if (endsCleanly[t]) clean = std::max(clean, lengths[t]);
    }
    const std::int32_t bytes = clean >= 0 ? clean : longest;
    std::uint32_t shorter = 0;
    for (std::size_t t = 0; t < in_.size(); ++t)
      if (lengths[t] >= 0 && endsCleanly[t] && lengths[t] < bytes) shorter |= maskOf(t);
    if (shorter != 0) {
      const std::int32_t at =
          *std::min_element(lengths.begin(), lengths.end(), [](std::int32_t x, std::int32_t y) {
            return (x < 0 ? INT32_MAX : x) < (y < 0 ? INT32_MAX : y);
          });
      ends_.push_back({Doubt::TakesDisagree, 0, at, Flaw::kToTheEnd, shorter});
    }
    // Doubts at the ends and the sync byte: those that every take reaching so far shares.
    for (const Doubt doubt : {Doubt::OpenEnd, Doubt::RecordingEnds, Doubt::Miscounted,
                              Doubt::OpenStart, Doubt::WeakSync}) {
      const bool atEnd = isEnd(doubt);
      std::uint32_t sharing = 0;
      bool all = true;
      const Flaw* example = nullptr;
      for (std::size_t t = 0; t < in_.size(); ++t) {
        if (lengths[t] < 0 || (atEnd && lengths[t] < bytes)) continue;
        const auto& d = file(t).doubts;
        const auto f =
            std::find_if(d.begin(), d.end(), [&](const Flaw& x) { return x.doubt == doubt; });
        if (f == d.end()) {
          all = false;
          continue;
        }
        sharing |= maskOf(t);
        example = &*f;
      }
      if (!all || example == nullptr) continue;
      Flaw kept = *example;
      if (atEnd) kept.first = std::min(kept.first, bytes);
      kept.takes = sharing;
      ends_.push_back(kept);
    }
    return bytes;
  }

  // Where a take that ended early or began late lay on its own clock, the shape of the file
  // stays the first take's: its bit clock, extended in step where the merge has more bytes.
  void reshape(Reading& r, std::size_t shape) const {
    const double rate = takes_[shape].rate, first = takes_.front().rate;
    const auto& offsets = tape_.offsets;
    const double shift = offsets[shape] ? *offsets[shape] : 0.0;
    const auto moved = [&](std::int32_t p) {
      return static_cast<std::int32_t>(std::lround((p / rate - shift) * first));
    };
    const Reading& own = file(shape).reading;
    const double period =
        own.size() > 1 ? double(own.end - own.syncEnd) / own.size() : 16.0 * rate / first;
    r.byteEnds = own.byteEnds;
    r.byteEnds.resize(std::min(r.byteEnds.size(), r.bytes.size()));
    while (r.byteEnds.size() < r.bytes.size())
      r.byteEnds.push_back(static_cast<std::int32_t>(
          (r.byteEnds.empty() ? own.syncEnd : r.byteEnds.back()) + std::lround(period)));
    r.end = r.byteEnds.empty() ? own.syncEnd : r.byteEnds.back();
    if (shape == 0) return;
    for (std::int32_t& p : r.byteEnds) p = moved(p);
    r.syncEnd = moved(r.syncEnd);
    r.leaderStart = moved(r.leaderStart);
    r.end = moved(r.end);
  }

  // Where takes, each sure, begin to differ too often for one to have a dropout where the other
  // has not: the first bit of that stretch, and the takes that read otherwise than the sum
  // there (where the sum cannot tell, all but the first).
  struct Parting {
    std::size_t from;
    std::uint32_t takes;
  };
  std::optional<Parting> partingOf(std::size_t bits) const {
    std::size_t stretchFrom = 0, differing = 0;
    for (std::size_t i = 0; i < bits; ++i) {
      std::uint32_t ones = 0, zeros = 0;
      for (std::size_t t = 0; t < in_.size(); ++t)
        if (in_[t] != kNone && sure(takeVotes_[t][i]))
          (takeVotes_[t][i] > 0.0f ? ones : zeros) |= maskOf(t);
      if (ones == 0 || zeros == 0) continue;
      if (i >= stretchFrom + kStretch) stretchFrom = i, differing = 0;
      if (++differing < kDifferingInStretch) continue;
      const float sum = sums_[i];
      const std::uint32_t against = sum > 0.0f ? zeros : sum < 0.0f ? ones : ones | zeros;
      return Parting{stretchFrom, against == (ones | zeros) ? against & (against - 1) : against};
    }
    return std::nullopt;
  }

  // Takes whose files begin alike and then part are of one tape: one of them lost or gained
  // samples there (a sound card that fell behind), or was recorded over, and nobody knows which.
  // From there on the merge follows the take it is aligned to, and every byte is in doubt. Takes
  // that part sooner are of other tapes, unless every other take says it may have lost the count
  // of its bits at or before the place, and the one the merge follows does not.
  void splitOff() {
    const std::optional<Parting> parting = partingOf(sums_.size());
    if (!parting || (parting->from < kCompared && !slippedBefore(parting->from))) return;
    split_ = parting->from;
    for (std::size_t i = split_; i < sums_.size(); ++i) sums_[i] = takeVotes_[reference_][i];
    std::uint32_t all = 0;
    for (std::size_t t = 0; t < in_.size(); ++t)
      if (in_[t] != kNone) all |= maskOf(t);
    const auto first = static_cast<std::int32_t>(split_ / 8);
    ends_.push_back({Doubt::TakesDisagree, 0, first, Flaw::kToTheEnd, all});
  }

  bool slippedBefore(std::size_t bit) const {
    const auto lostCount = [&](std::size_t take) {
      const auto& d = file(take).doubts;
      return std::any_of(d.begin(), d.end(), [&](const Flaw& f) {
        return (f.doubt == Doubt::ClockLost || f.doubt == Doubt::Miscounted) &&
               8 * static_cast<std::size_t>(f.first) <= bit;
      });
    };
    for (std::size_t t = 0; t < in_.size(); ++t)
      if (in_[t] != kNone && lostCount(t) == (t == reference_)) return false;
    return true;
  }

  // Bits weak after the sum, and bits that takes read otherwise, each of them sure.
  void doubtTheBits(MergedFile& merged, std::int32_t bytes) {
    const Reading& r = merged.reading;
    const auto note = [&](Doubt doubt, std::size_t bit, std::uint32_t takes) {
      const auto first = static_cast<std::int32_t>((std::max<std::size_t>(bit, 1) - 1) / 8);
      const auto last = std::min(static_cast<std::int32_t>((bit + 1) / 8), bytes - 1);
      for (auto f = merged.doubts.rbegin(); f != merged.doubts.rend(); ++f)
        if (f->doubt == doubt && f->last >= first - 1 && f->first <= last) {
          f->last = std::max(f->last, last);
          f->takes |= takes;
          return;
        }
      merged.doubts.push_back({doubt, positionOf(r, static_cast<long>(bit)), first, last, takes});
    };
    const auto bits = 8 * static_cast<std::size_t>(bytes);
    for (std::size_t i = 0; i < std::min(bits, split_); ++i) {
      const float sum = sums_[i];
      std::uint32_t weakTakes = 0, ones = 0, zeros = 0;
      for (std::size_t t = 0; t < in_.size(); ++t) {
        const float v = takeVotes_[t][i];
        if (in_[t] == kNone) continue;
        if (weak(v)) weakTakes |= maskOf(t);
        if (sure(v)) (v > 0.0f ? ones : zeros) |= maskOf(t);
      }
      if (weak(sum)) note(Doubt::Weak, i, weakTakes);
      if (ones == 0 || zeros == 0) continue;
      // Those that lose; where the sum cannot tell, all of them.
      const std::uint32_t against = sum > 0.0f ? zeros : sum < 0.0f ? ones : ones | zeros;
      note(Doubt::TakesDisagree, i, against);
    }
    // Takes that part so soon are of other tapes.
    if (split_ < sums_.size()) return;
    if (const std::optional<Parting> parting = partingOf(std::min(bits, sums_.size())))
      for (std::size_t t = 0; t < in_.size(); ++t)
        if ((parting->takes & maskOf(t)) != 0)
          tape_.differ.push_back({index_, t, static_cast<std::int32_t>(parting->from / 8)});
  }

  // The merge has the bits of the take the others are aligned to: where that take may have lost
  // the count of its bits, so may the merge, however sure each bit. It is that take only where
  // every take that has the file may have lost it.
  void doubtTheCount(MergedFile& merged, std::int32_t bytes) const {
    for (const Flaw& f : file(reference_).doubts)
      if (f.doubt == Doubt::ClockLost && f.first < bytes)
        merged.doubts.push_back({Doubt::ClockLost, positionOf(merged.reading, 8L * f.first),
                                 f.first, Flaw::kToTheEnd, maskOf(reference_)});
  }

  // A slip is realigned where the take it is measured against is sure around it and the take
  // that slipped is not: that one lost or gained the bit in its dropout. Where the take it is
  // measured against is unsure, nobody knows which of the two lost the bit. Where both are sure,
  // one of them lost or gained bits that nothing in its signal showed (samples its sound card
  // lost or played twice, say), and nobody knows which: every later byte may be shifted.
  void doubtTheSlips(MergedFile& merged, const Alignment& alignment, std::size_t take) {
    const Votes& a = takeVotes_[reference_];
    const Votes& b = votes_[take][in_[take]];
    const auto sureAround = [](const Votes& votes, long at) {
      const long from = std::max(0L, at - kAroundSlip),
                 to = std::min(std::ssize(votes), at + kAroundSlip);
      return from < to && std::all_of(votes.begin() + from, votes.begin() + to, sure);
    };
    for (const long slip : alignment.slips) {
      // Where b lost the bit, it has none there: the bits before stand for it.
      long partner = -1;
      for (long i = slip; partner < 0 && i >= 0; --i)
        partner = alignment.at[static_cast<std::size_t>(i)];
      const bool slipped = partner < 0 || !sureAround(b, partner);
      const bool measured = sureAround(a, slip);
      if (measured && slipped) continue;
      const long from = std::max(0L, slip - kAroundSlip),
                 to = std::min(std::ssize(a), slip + kAroundSlip);
      const auto first = static_cast<std::int32_t>(from / 8);
      if (measured) {
        merged.doubts.push_back({Doubt::TakesDisagree, positionOf(merged.reading, from), first,
                                 Flaw::kToTheEnd, maskOf(take) | maskOf(reference_)});
        return;  // which holds every later slip
      }
      merged.doubts.push_back({Doubt::ClockLost, positionOf(merged.reading, from), first,
                               std::max(first, static_cast<std::int32_t>(to / 8)),
                               maskOf(take) | maskOf(reference_)});
    }
  }

  const std::vector<Take>& takes_;
  const std::vector<std::vector<Votes>>& votes_;
  const std::vector<std::size_t>& in_;
  std::size_t index_;
  MergedTape& tape_;
  std::size_t reference_ = kNone;
  Votes sums_;
  std::vector<Votes> takeVotes_;
  std::vector<long> reach_;  // for each take, behind its last bit on the merge's
  std::vector<Flaw> ends_;
  std::size_t split_ = std::numeric_limits<std::size_t>::max();  // see splitOff()
};

}  // namespace

std::vector<float> votesOf(const TakeFile& file) {
  const Reading& r = file.reading;
  const auto bits = static_cast<std::size_t>(8 * r.size());
  Votes votes = r.odds ? r.odds->values() : Votes{};
  const bool ownOdds = votes.size() == bits;
  if (!ownOdds) {
    votes.resize(bits);
    for (std::size_t i = 0; i < bits; ++i)
      votes[i] = (r.bytes[i / 8] >> (7 - i % 8) & 1) != 0 ? kFilteredOdds : -kFilteredOdds;
  }
  // What the take's judge doubts for another reason than weak bits, it does not vote on; weak
  // bits speak through their odds, where there are odds.
  for (const Flaw& f : file.doubts) {
    const bool bitsWrong = f.doubt == Doubt::Alert || f.doubt == Doubt::Marginal ||
                           f.doubt == Doubt::Disagreement || f.doubt == Doubt::TakesDisagree ||
                           (f.doubt == Doubt::Weak && !ownOdds);
    if (!bitsWrong || f.first >= r.size()) continue;
    const auto from = static_cast<std::size_t>(8 * f.first);
    const auto to = static_cast<std::size_t>(8 * (lastByte(f, r.size()) + 1));
    std::fill(votes.begin() + static_cast<std::ptrdiff_t>(from),
              votes.begin() + static_cast<std::ptrdiff_t>(to), 0.0f);
  }
  return votes;
}

MergedTape mergeTakes(const std::vector<Take>& takes) {
  MergedTape tape;
  if (takes.empty()) return tape;
  std::vector<std::vector<Votes>> votes;
  for (const Take& take : takes) {
    votes.emplace_back();
    for (const TakeFile& file : take.files) votes.back().push_back(votesOf(file));
  }
  const std::vector<std::vector<std::size_t>> groups = matched(takes, votes);
  // The time between the takes, from the first file that each shares with the first take.
  tape.offsets.assign(takes.size(), std::nullopt);
  tape.offsets[0] = 0.0;
  for (const auto& in : groups)
    for (std::size_t t = 1; t < takes.size(); ++t)
      if (in[0] != kNone && in[t] != kNone && !tape.offsets[t])
        tape.offsets[t] = takes[t].files[in[t]].reading.syncEnd / takes[t].rate -
                          takes[0].files[in[0]].reading.syncEnd / takes[0].rate;
  for (std::size_t i = 0; i < groups.size(); ++i)
    tape.files.push_back(FileMerge(takes, votes, groups[i], i, tape).merge());
  return tape;
}

}  // namespace prep
