/*
 * Makes the samples of the prepared recording on demand and writes them out. The constructor
 * divides the tape into parts that do not overlap, files first and then the signal between them;
 * samples() fills any stretch from these parts, and what no part covers stays silent. write() has
 * the pieces made on several threads, takes them in order, and passes the share of each file to a
 * FileRecording, which writes and decodes it. The pipeline and the tape have to outlive the
 * object, as it holds a reference to the one and pointers to the readings of the other.
 */
#include "prep/findings/prepared_tape.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "prep/common/in_order.h"
#include "prep/demodulator/file_limits.h"
#include "prep/findings/regenerated_wave.h"
#include "prep/wave/trial_decode.h"
#include "prep/wave/wave_format.h"

namespace prep {

namespace {

// Half cells of silence before and behind a file in a recording of its own.
constexpr double kSilence = 16.0;

// Stretches that do not meet give a length of zero or less, so callers test for that before using
// it.
Stretch common(Stretch a, Stretch b) { return {std::max(a.from, b.from), std::min(a.to, b.to)}; }

// The recording of one file: written, if it is wanted, and read as tarn reads it.
class FileRecording {
 public:
  // The header states the length before a sample is written, so exactly `length` samples have to
  // follow through take() before finish(). The silence goes through take() too, so the decoder
  // hears what the output holds.
  FileRecording(const Pipeline& pipeline, std::int64_t length, std::uint8_t sync, Output* output)
      : silence_(static_cast<std::size_t>(kSilence * pipeline.halfCell()), kMiddle),
        decode_(trialSettings(pipeline.halfCell()), pipeline.halfCell()),
        sync_(sync),
        output_(output) {
    if (output_ != nullptr)
      output_->write(waveHeader(pipeline.rate(), length + 2 * std::ssize(silence_)));
    take(silence_);
  }

  void take(std::span<const std::uint8_t> samples) {
    if (output_ != nullptr) output_->write(samples);
    for (const DecodedBit& bit : decode_.take(samples)) {
      // The cast drops the oldest bit, so byte_ holds the last eight. The sync byte is looked for
      // at every bit; from the bit behind it, each eighth completes a byte. The sync byte itself
      // is not stored.
      byte_ = static_cast<std::uint8_t>(byte_ << 1 | bit.value);
      if (!inSync_)
        inSync_ = byte_ == sync_;
      else if (++bits_ % 8 == 0)
        bytes_.push_back(byte_);
    }
  }

  // To be called once, at the end: the bytes are moved out. A file without a sync byte adds an
  // empty list, so that the lists keep the numbers of the files.
  void finish(PreparedTape::ReadBack& read) {
    take(silence_);
    read.files.push_back(std::move(bytes_));
    for (std::size_t i = 0; i < read.intervals.size(); ++i)
      read.intervals[i] += decode_.intervals()[i];
  }

 private:
  Samples silence_;
  TrialDecode decode_;
  std::uint8_t sync_, byte_ = 0;
  Output* output_;
  bool inSync_ = false;
  long bits_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

PreparedTape::PreparedTape(const Pipeline& pipeline, const Tape& tape, const Setting& rest,
                           bool mute, std::uint8_t sync)
    : pipeline_(pipeline), sync_(sync), files_(tape.files.size()) {
  const double h = pipeline.halfCell();
  // From the last file back: one whose reading ran on stops where the next begins.
  parts_.resize(files_);
  std::int64_t limit = pipeline.length();
  for (std::size_t i = files_; i-- > 0;) {
    const TapeFile& file = tape.files[i];
    Stretch s = file.setting.regenerated()
                    ? RegeneratedWave(file.reading, sync).stretch()
                    : Stretch{file.reading.leaderStart - std::llround(kBeforeLeader.samples(h)),
                              file.reading.end + std::llround(kLastBitsTail.samples(h))};
    // The last bit of the file before needs its tail more than this leader its first bits.
    if (i > 0)
      s.from = std::max<std::int64_t>(
          s.from, std::min<std::int64_t>(
                      tape.files[i - 1].reading.end + std::llround(kLastBitsTail.samples(h)),
                      s.from + std::llround(kTailIntoLeader.samples(h))));
    s.to = std::min(s.to, limit);
    // The start becomes the limit for the file before: if this one begins at 5000, a reading that
    // ran on to 5200 is cut there. A start behind the end gives an empty stretch, not a negative
    // one.
    limit = s.from = std::clamp<std::int64_t>(s.from, 0, s.to);
    parts_[i] = {s, file.setting, &file.reading};
  }
  const std::vector<Stretch> everything{{0, pipeline.length()}};
  // There is one gap more than there are files, counting those before the first and behind the
  // last. New parts go behind the files, whose indices therefore stay valid.
  for (std::size_t i = 0; i <= files_; ++i) {
    const Stretch between{i > 0 ? parts_[i - 1].stretch.to : 0,
                          i < files_ ? parts_[i].stretch.from : pipeline.length()};
    // With no file at all, everything is kept even if `mute` is set.
    for (const Stretch kept : mute&& files_ > 0 ? tape.unread : everything)
      if (const Stretch s = common(kept, between); s.length() > 0)
        parts_.push_back({s, rest, nullptr});
  }
}

Samples PreparedTape::samples(Stretch stretch) const {
  Samples samples(static_cast<std::size_t>(stretch.length()), kMiddle);
  // The filtered wave is kept while parts with the same setting follow each other, so it is made
  // anew only when the setting changes.
  std::optional<Setting> filteredBy;
  Samples filtered;
  for (const Part& part : parts_) {
    const Stretch s = common(part.stretch, stretch);
    if (s.length() <= 0) continue;
    const std::int64_t offset = s.from - stretch.from;
    const std::span to(samples.data() + offset, static_cast<std::size_t>(s.length()));
    if (part.setting.regenerated()) {
      RegeneratedWave(*part.file, sync_).write(s.from, to);
      continue;
    }
    // The whole stretch is filtered, as it was on trial, so that it is the same to the bit.
    if (std::exchange(filteredBy, part.setting) != part.setting)
      filtered = std::move(pipeline_.make(stretch, {&part.setting, 1}).waves.front());
    std::copy_n(filtered.begin() + offset, to.size(), to.begin());
  }
  return samples;
}

PreparedTape::ReadBack PreparedTape::write(Output* whole, std::span<Output* const> split,
                                           int threads, Progress& progress) const {
  InOrder<Samples> pieces(pipeline_.pieces(), threads, pipeline_.bytesToMake(2),
                          [&](std::size_t index) { return samples(pipeline_.piece(index)); });
  if (whole != nullptr) whole->write(waveHeader(pipeline_.rate(), pipeline_.length()));
  ReadBack read;
  std::optional<FileRecording> file;
  for (std::size_t index = 0; const std::optional<Samples> piece = pieces.next(); ++index) {
    if (whole != nullptr) whole->write(*piece);
    const Stretch here = pipeline_.piece(index);
    // The number of finished files is the index of the current one, so finish() moves the loop on.
    // With pieces of 1000, a file from 900 to 1500 gets 100 samples from the first and 500 from
    // the second. The `<=` lets an empty stretch at the very end of the recording be finished too.
    for (std::size_t i; (i = read.files.size()) < files_ && parts_[i].stretch.from <= here.to;) {
      const Stretch own = parts_[i].stretch, s = common(own, here);
      if (!file) file.emplace(pipeline_, own.length(), sync_, split.empty() ? nullptr : split[i]);
      file->take({piece->data() + (s.from - here.from), static_cast<std::size_t>(s.length())});
      if (own.to > here.to) break;
      file->finish(read);
      // The next file needs a fresh decoder and its own search for the sync byte.
      file.reset();
    }
    progress.advance();
  }
  return read;
}

}  // namespace prep
