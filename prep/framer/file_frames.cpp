#include "prep/framer/file_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "prep/demodulator/file_limits.h"

namespace prep {

namespace {

void endAt(Reading& reading, const FileFrame& frame) {
  if (reading.size() <= frame.bytes || (reading.flaws.empty() && !frame.echoBehind)) return;
  reading.bytes.resize(static_cast<std::size_t>(frame.bytes));
  reading.end = frame.end;
  std::erase_if(reading.flaws, [&](const Flaw& flaw) { return flaw.position > frame.end; });
  const auto has = [&](Doubt doubt) {
    return std::any_of(reading.flaws.begin(), reading.flaws.end(),
                       [&](const Flaw& flaw) { return flaw.doubt == doubt; });
  };
  if (!has(Doubt::Alert)) reading.alerts = 0;
  if (!has(Doubt::Marginal)) reading.weak = 0;
}

// The readings that no frame holds (by their places among all), gathered by their sync bytes,
// each group in the order given.
std::vector<std::vector<FilteredReading>> gathered(std::span<const FilteredReading> all,
                                                   std::vector<std::size_t> alone, double within) {
  const auto sync = [&](std::size_t i) { return all[i].reading->syncEnd; };
  std::stable_sort(alone.begin(), alone.end(),
                   [&](std::size_t a, std::size_t b) { return sync(a) < sync(b); });
  std::vector<std::vector<std::size_t>> groups;
  for (const std::size_t i : alone) {
    if (groups.empty() || sync(i) > sync(groups.back().front()) + within) groups.emplace_back();
    groups.back().push_back(i);
  }
  std::vector<std::vector<FilteredReading>> files;
  for (std::vector<std::size_t>& group : groups) {
    std::sort(group.begin(), group.end());
    files.emplace_back();
    for (const std::size_t i : group) files.back().push_back(all[i]);
  }
  return files;
}

// How far a file that only filtered waves read reaches: as its longest reading does.
const Reading& reach(const std::vector<FilteredReading>& readings) {
  return *std::max_element(readings.begin(), readings.end(),
                           [](const FilteredReading& a, const FilteredReading& b) {
                             return std::tuple(a.reading->size(), -a.reading->alerts) <
                                    std::tuple(b.reading->size(), -b.reading->alerts);
                           })
              ->reading;
}

}  // namespace

std::vector<FileFrame> framesOf(std::span<const Reading> demodulated) {
  std::vector<FileFrame> frames;
  for (const Reading& r : demodulated)
    frames.push_back(
        {r.leaderStart, r.syncEnd, r.end, r.size(), r.ending, r.copyBehind.has_value()});
  return frames;
}

const FileFrame* frameOf(const Reading& reading, std::span<const FileFrame> frames,
                         double halfCell) {
  const auto same = std::find_if(frames.begin(), frames.end(), [&](const FileFrame& frame) {
    return std::abs(reading.syncEnd - frame.syncEnd) <= kSameSync.samples(halfCell);
  });
  return same != frames.end() ? &*same : nullptr;
}

void endAtTheFrames(std::vector<Reading>& filtered, std::span<const FileFrame> frames,
                    double halfCell) {
  for (Reading& reading : filtered)
    if (const FileFrame* frame = frameOf(reading, frames, halfCell)) endAt(reading, *frame);
}

std::vector<FramedFile> filesOfTheTape(std::span<const Reading> demodulated,
                                       std::span<const FilteredReading> filtered, double halfCell) {
  const std::vector<FileFrame> frames = framesOf(demodulated);
  std::vector<FramedFile> framed;
  for (const Reading& reading : demodulated) framed.push_back({&reading});
  std::vector<std::size_t> alone;
  for (std::size_t i = 0; i < filtered.size(); ++i)
    if (const FileFrame* frame = frameOf(*filtered[i].reading, frames, halfCell))
      framed[static_cast<std::size_t>(frame - frames.data())].filtered.push_back(filtered[i]);
    else if (filtered[i].reading->size() >= kLeastBytes)
      alone.push_back(i);

  // Every file that may be one, the demodulator's and the others, in the order of the tape.
  std::vector<FramedFile> candidates = std::move(framed);
  for (std::vector<FilteredReading>& group :
       gathered(filtered, std::move(alone), kSameSync.samples(halfCell)))
    candidates.push_back({nullptr, std::move(group)});
  const auto sync = [](const FramedFile& file) {
    return file.demodulated != nullptr ? file.demodulated->syncEnd : reach(file.filtered).syncEnd;
  };
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const FramedFile& a, const FramedFile& b) { return sync(a) < sync(b); });

  const double nearBefore = kNearBefore.samples(halfCell);
  std::vector<FramedFile> files;
  std::int32_t readTo = -1;
  bool readOn = false;  // the last file is the filtered waves' alone, read without an alert
  for (FramedFile& file : candidates) {
    const Reading& any = file.demodulated != nullptr ? *file.demodulated : reach(file.filtered);
    if (file.demodulated == nullptr) {
      const auto covers = [&](const FileFrame& frame) {
        const bool readsThrough =
            any.alerts == 0 && any.syncEnd < frame.syncEnd && any.end > frame.syncEnd;
        return any.syncEnd >= frame.leaderStart - nearBefore && any.syncEnd < frame.end &&
               !readsThrough;
      };
      // Nor is it one inside the file before it, where two filtered waves took two sync bytes.
      if (any.syncEnd < readTo || std::any_of(frames.begin(), frames.end(), covers)) continue;
    } else if (readOn && any.syncEnd < readTo) {
      // The demodulator missed that file's sync byte, and took one in its data for a file's.
      files.back().doubts.push_back({Doubt::Disagreement, any.syncEnd, 0});
      continue;
    }
    readTo = any.end;
    readOn = file.demodulated == nullptr && any.alerts == 0;
    files.push_back(std::move(file));
  }
  // A computer leaves a pause between two files, and writes the same leader before each. A
  // "file" close behind another, with no pause between and a shorter leader, may be the rest
  // of it: a dropout, then equal bytes and the sync byte in its data.
  for (std::size_t i = 1; i < files.size(); ++i) {
    const Reading* before = files[i - 1].demodulated;
    const Reading* after = files[i].demodulated;
    if (before != nullptr && after != nullptr && before->ending != FileEnd::Gap &&
        after->leaderStart - nearBefore < before->end && after->leaderBits < before->leaderBits) {
      files[i - 1].doubts.push_back(before->openEnd());
      files[i].doubts.push_back(after->openStart());
    }
  }
  return files;
}

std::vector<Stretch> outside(const std::vector<Stretch>& stretches, const Tape& tape,
                             double halfCell) {
  const auto least = std::llround(kLeastUnread.samples(halfCell));
  std::vector<Stretch> taken;
  for (const TapeFile& file : tape.files)
    taken.push_back({file.reading.leaderStart, file.reading.end});
  for (const PrintThrough& copy : tape.printThrough) taken.push_back(copy.where);
  std::sort(taken.begin(), taken.end(), [](Stretch a, Stretch b) { return a.from < b.from; });
  std::vector<Stretch> left;
  const auto keep = [&](Stretch s) {
    if (s.length() >= least) left.push_back(s);
  };
  for (Stretch s : stretches) {
    for (const Stretch t : taken) {
      if (t.to <= s.from || t.from >= s.to) continue;
      keep({s.from, t.from});
      s.from = t.to;
    }
    keep(s);
  }
  std::sort(left.begin(), left.end(), [](Stretch a, Stretch b) { return a.from < b.from; });
  std::vector<Stretch> joined;
  for (const Stretch s : left) {
    if (joined.empty() || s.from - joined.back().to >= least) joined.push_back(s);
    joined.back().to = std::max(joined.back().to, s.to);
  }
  return joined;
}

void doubtTheEnds(Tape& tape, double halfCell) {
  const auto unreadWithin = [&](double from, double to) {
    return std::any_of(tape.unread.begin(), tape.unread.end(), [&](Stretch s) {
      return static_cast<double>(s.to) > from && static_cast<double>(s.from) < to;
    });
  };
  for (TapeFile& file : tape.files) {
    const Reading& r = file.reading;
    if (unreadWithin(r.leaderStart - kNearBefore.samples(halfCell), r.leaderStart))
      file.doubts.insert(file.doubts.begin(), r.openStart());
    if (unreadWithin(r.end, r.end + kNearBehind.samples(halfCell)))
      file.doubts.push_back(r.openEnd());
  }
}

}  // namespace prep
