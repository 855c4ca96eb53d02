/*
 * Remakes the marks from the stream's position on; an over-long window gets none, leaving
 * candidates to examineCandidate.
 */
#include "decoder/mark_walk.h"

StreamMarks streamMarks;

void StreamMarks::markAhead() {
  origin_ = sampleStream.tell();
  epoch_ = sampleStream.epoch();
  window_ = verificationWindow();
  const bool markable = window_.length <= kernel::kLongestWindow;
  marks_.mark(markable ? sampleStream.peek() : kernel::Samples{}, window_);
}
