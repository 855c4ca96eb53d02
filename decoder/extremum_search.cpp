#include "decoder/extremum_search.h"

#include "console/sound.h"
#include "platform/platform.h"

std::int32_t candidatePos = 0;
std::int32_t lastTransition = 0;
bool longInterval = false;

namespace search {

namespace {

// Whether a sample lies beyond a value: above it for a maximum, below it for a minimum.
bool beyond(Extremum kind, int sample, int value) {
  return kind == Extremum::Maximum ? sample > value : sample < value;
}

// Debug mode: the candidate's line, a notice when the slope into it goes the wrong way, and
// the time to read them.
void traceCandidate(Extremum kind, int a, int b, int c) {
  const bool maximum = kind == Extremum::Maximum;
  platform::out(maximum ? " FINDMAX" : " FINDMIN");
  platform::out(" Считываю сейчас по смещению ");
  platform::outPrintf("%x коды %x %x %x", static_cast<unsigned>(candidatePos),
                      static_cast<unsigned>(a), static_cast<unsigned>(b), static_cast<unsigned>(c));
  platform::outLineEnd();
  if (beyond(kind, a, b)) {
    cueTone(200, 10);
    platform::console(maximum ? " Ошибка в FINDMAX Первый больше второго "
                              : " Ошибка в FINDMIN Первый меньше второго ");
  }
  rest(100);
}

// Reads the verification window, from the stream's position on: whether too many of its
// samples lie beyond the candidate's value. They are counted as a signed 16-bit number.
bool windowRejects(Extremum kind, int value) {
  const kernel::Window window = verificationWindow();
  unsigned count = 0;
  for (std::size_t left = window.length; left != 0;) {
    const kernel::Samples samples = sampleStream.readSamples(left);
    for (const std::uint8_t sample : samples) count += beyond(kind, sample, value);
    left -= samples.size();
  }
  return static_cast<std::int16_t>(count) >= window.rejectAt;
}

}  // namespace

void traceDistance(const char* head, std::int32_t diff) {
  platform::outPrintf("%s%d $$$$$$$$", head, static_cast<int>(diff));
  platform::outLineEnd();
}

Verdict examineCandidate(Extremum kind) {
  pollKeys();
  // The jump command has left the position entered in lastTransition.
  if (isJumpCommand(lastKey)) sampleStream.seek(lastTransition);
  if (lastKey == kJumpKey) return Verdict::Jumped;  // in lower case, as typed: the search ends
  const int a = sampleStream.readSample();
  const int b = skipEqual(a);
  candidatePos = wrappingSub(sampleStream.tell(), 1);
  const int c = skipEqual(b);
  const bool debug = settings.DEBUG != 0;
  if (debug) traceCandidate(kind, a, b, c);
  // The window begins right behind c, where the stream stands.
  const bool rejected = beyond(kind, a, b) || beyond(kind, c, b) || (debug && checkTooClose()) ||
                        windowRejects(kind, b);
  // After a rejection the next candidate starts at this one, its a being this one's b.
  sampleStream.seek(candidatePos);
  if (rejected) return Verdict::Rejected;
  accept();
  return Verdict::Accepted;
}

}  // namespace search

int skipEqual(int value) { return sampleStream.skipEqual(value); }

void findMax() { findExtremum(Extremum::Maximum); }

void findMin() { findExtremum(Extremum::Minimum); }

bool checkTooClose() {
  const std::int32_t diff = wrappingSub(candidatePos, lastTransition);
  search::traceDistance("$$$$$$ Инфо Длина перехода ", diff);
  return diff <= settings.MIN;
}

void findFirstExtremum() {
  sampleStream.seek(settings.BEG);
  const int d = sampleStream.readSample();
  const int e = skipEqual(d);
  sampleStream.seek(settings.BEG);
  lastTransition = wrappingSub(settings.BEG, settings.MIN);
  if (d > e)
    findMin();
  else
    findMax();
}
