// The fast way of the extremum search in normal mode: from mark to mark, reading no sample.
// It comes out as the search that takes one candidate at a time does, the questions to the
// keyboard included, and leaves to that search whatever the marks cannot tell.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "decoder/decoder_state.h"
#include "decoder/extremum_marks.h"
#include "decoder/sample_stream.h"
#include "platform/position.h"

// GL counts rounds as an unsigned 16-bit number: a negative GL examines 65536 + GL samples.
inline kernel::Window verificationWindow() {
  return {static_cast<std::uint16_t>(settings.GL), settings.GLOBAL};
}

// The marks of the samples ahead of the stream.
class StreamMarks {
 public:
  // The step at the stream's position. When the marks do not serve there, they are made anew
  // from that position on; at the end of the input, or for a very long window, none can be.
  std::size_t stepOfStream() {
    const std::size_t step = static_cast<std::uint32_t>(wrappingSub(sampleStream.tell(), origin_));
    if (step + ExtremumMarks::kReach <= marks_.steps() && window_ == verificationWindow() &&
        epoch_ == sampleStream.epoch()) [[likely]]
      return step;
    markAhead();
    return 0;
  }
  std::int32_t positionOf(std::size_t step) const {
    return wrappingAdd(origin_, static_cast<std::int32_t>(step));
  }
  const ExtremumMarks& marks() const { return marks_; }

 private:
  void markAhead();

  // What the marks were made of: the samples from origin_ on, in that epoch of the stream.
  std::int32_t origin_ = 0;
  std::uint64_t epoch_ = 0;
  kernel::Window window_{};
  ExtremumMarks marks_;
};

extern StreamMarks streamMarks;

// A walk from the stream's position on, a leg at a time. It keeps its place and the countdown
// of the keyboard poll to itself, in registers, until it ends.
class MarkWalk {
 public:
  // The way to the first sample of a candidate further on. Every candidate on it, that one
  // too, asks the keyboard once; there is no leg past a question that finds a key.
  struct Leg {
    std::size_t length = 0;
    std::uint32_t questions = 0;
    explicit operator bool() const { return questions != 0; }
  };

  // The leg to the next accepted extremum, if that is in sight.
  [[gnu::always_inline]] Leg legToExtremum(Extremum kind) {
    if (sight_.extrema == 0) [[unlikely]] {
      sight_ = sightFrom(step_, kind);
      if (sight_.extrema == 0) return {};
    }
    return legBefore(std::countr_zero(sight_.extrema));
  }

  // Goes the leg, and `stride` samples on, where the search for `kind` starts.
  [[gnu::always_inline]] void goToNextSearch(Leg leg, std::size_t stride, Extremum kind) {
    // The sight is fetched short of that place and then shifted: so the processor fetches it
    // while it still works out the leg, and does not wait for memory after every extremum.
    step_ += stride;
    const auto [plateaus, extrema] = sightFrom(step_, kind);
    go(leg);
    sight_ = {plateaus >> leg.length, extrema >> leg.length};
  }

  // Goes to the next accepted extremum, however far, with candidatePos following. False when
  // the marks do not show it or a key waits on the way: the walk then stands where a
  // candidate starts.
  [[gnu::always_inline]] bool goToExtremum(Extremum kind) {
    for (;;) {
      Leg leg = legToExtremum(kind);
      const bool inSight = sight_.extrema != 0;
      // The last plateau in sight is left to the next round, which sees how it ends.
      if (!inSight && sight_.plateaus != 0) [[unlikely]]
        leg = legBefore(std::bit_width(sight_.plateaus) - 1);
      if (!leg) [[unlikely]]
        return false;
      go(leg);
      candidatePos = position();
      if (inSight) [[likely]]
        return true;
    }
  }

  std::int32_t position() const { return streamMarks.positionOf(step_); }

  // Moves the stream to where the walk stands; the walk's questions are answered: no key.
  void end() const {
    sampleStream.seek(position());
    pollCountdown.untilLook = untilLook_;
    lastKey = 0;
  }

 private:
  static ExtremumMarks::Sight sightFrom(std::size_t step, Extremum kind) {
    return streamMarks.marks().sightFrom(step, kind);
  }

  // The leg to the last plateau that begins before that step of the sight. There is none when
  // the step leaves the plateau that the walk stands on, which is no candidate.
  [[gnu::always_inline]] Leg legBefore(unsigned end) {
    const kernel::StepBits candidates = sight_.plateaus & ((kernel::StepBits{1} << end) - 1);
    if (candidates == 0) [[unlikely]]
      return {};
    const auto questions = static_cast<std::uint32_t>(std::popcount(candidates));
    if (questions >= untilLook_) [[unlikely]] {
      untilLook_ = lookAhead(untilLook_, questions);
      if (questions >= untilLook_) return {};
    }
    return {kernel::kSteps - static_cast<unsigned>(std::countl_zero(candidates)), questions};
  }

  void go(Leg leg) {
    step_ += leg.length;
    untilLook_ -= leg.questions;
    sight_ = {};
  }

  std::size_t step_ = streamMarks.stepOfStream();
  ExtremumMarks::Sight sight_{};  // from step_ on; it may end early, or not be fetched yet
  std::uint32_t untilLook_ = pollCountdown.untilLook;
};
