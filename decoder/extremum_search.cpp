#include "decoder/extremum_search.h"

#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "console/sound.h"
#include "decoder/sample_stream.h"
#include "platform/platform.h"
#include "platform/position.h"

std::int32_t candidatePos = 0;
std::int32_t lastTransition = 0;
bool longInterval = false;

namespace {

// The samples of a candidate's verification window above and below its value.
struct ExtremumCounts {
  std::int16_t countGreater;
  std::int16_t countLess;
};

struct MaximumSearch {
  static constexpr const char* trace = " FINDMAX Считываю сейчас по смещению ";
  static constexpr const char* notice = " Ошибка в FINDMAX Первый больше второго ";
  static bool suspicious(int a, int b) { return a > b; }
  static bool wrongShape(int a, int b, int c) { return a > b || b < c; }
  static std::int16_t beyond(const ExtremumCounts& counts) { return counts.countGreater; }
};

struct MinimumSearch {
  static constexpr const char* trace = " FINDMIN Считываю сейчас по смещению ";
  static constexpr const char* notice = " Ошибка в FINDMIN Первый меньше второго ";
  static bool suspicious(int a, int b) { return a < b; }
  static bool wrongShape(int a, int b, int c) { return a < b || b > c; }
  static std::int16_t beyond(const ExtremumCounts& counts) { return counts.countLess; }
};

void traceCandidate(const char* trace, int a, int b, int c) {
  platform::out(trace);
  platform::outPrintf("%x коды %x %x %x", static_cast<unsigned>(candidatePos),
                      static_cast<unsigned>(a), static_cast<unsigned>(b), static_cast<unsigned>(c));
  platform::outLineEnd();
}

void writeDistance(const char* head, std::int32_t diff) {
  platform::outPrintf("%s%d $$$$$$$$", head, static_cast<int>(diff));
  platform::outLineEnd();
}

// Counts the samples of the verification window, the GL samples from the stream's position
// on, that lie below and above `value`; a sample equal to it counts in neither. Inlined
// into each search, which keeps only the count it tests.
[[gnu::always_inline]] inline ExtremumCounts countWindow(int value) {
  ExtremumCounts counts{0, 0};
  auto count = [&counts, value](int sample) {
    if (sample < value) counts.countLess = static_cast<std::int16_t>(counts.countLess + 1);
    if (sample > value) counts.countGreater = static_cast<std::int16_t>(counts.countGreater + 1);
  };
  // GL counts rounds as an unsigned 16-bit number: a negative GL examines 65536 + GL samples.
  const auto rounds = static_cast<std::uint16_t>(settings.GL);
  if (const std::uint8_t* window = sampleStream.take(rounds)) {
    for (std::uint16_t i = 0; i < rounds; ++i) count(window[i]);
  } else {
    for (auto left = rounds; left != 0; --left) count(sampleStream.readSample());
  }
  return counts;
}

// After a poll that took the jump command, reading goes on at the position entered, which
// the command left in lastTransition.
void followJump() {
  if (isJumpCommand(lastKey)) sampleStream.seek(lastTransition);
}

template <typename Search>
void findExtremum() {
  bool polled = false;  // the keyboard has been asked for this candidate already
  for (;;) {
    if (!polled) {
      pollKeys();
      followJump();
      if (lastKey == kJumpKey) return;  // the jump in lower case, as typed: the search ends
    }
    polled = false;
    const bool debug = settings.DEBUG != 0;
    int a = sampleStream.readSample();
    int b = skipEqual(a);
    candidatePos = wrappingSub(sampleStream.tell(), 1);
    int c = skipEqual(b);
    std::int32_t afterC = sampleStream.tell();
    if (!debug) {
      // Along a slope every candidate fails the shape test, and the next one starts on its
      // b, whose samples are read already: the search steps on without going back, the
      // stream standing right behind c instead of at the candidate.
      while (Search::wrongShape(a, b, c)) {
        pollKeys();
        if (lastKey != 0) {
          // A command ran: the next candidate starts afresh, at the rejected candidate or
          // where the jump leads.
          if (!isJumpCommand(lastKey)) sampleStream.seek(candidatePos);
          followJump();
          if (lastKey == kJumpKey) return;
          polled = true;
          break;
        }
        a = b;
        b = c;
        candidatePos = wrappingSub(afterC, 1);
        c = skipEqual(b);
        afterC = sampleStream.tell();
      }
      if (polled) continue;
    } else {
      traceCandidate(Search::trace, a, b, c);
      if (Search::suspicious(a, b)) {
        cueTone(200, 10);
        platform::console(Search::notice);
      }
      rest(100);
      if (Search::wrongShape(a, b, c) || checkTooClose()) {
        sampleStream.seek(candidatePos);
        continue;
      }
    }
    // The window begins right behind c, where the stream stands. After a rejection the
    // stream stands at the candidate, so the next one's a is this one's b.
    const bool rejected = Search::beyond(countWindow(b)) >= settings.GLOBAL;
    if (!rejected) classifyInterval();
    // In normal mode the next search starts MIN samples into the accepted extremum; in
    // debug mode it starts on it, and the too-close test keeps it off.
    const std::int32_t next =
        rejected || debug ? candidatePos : wrappingAdd(candidatePos, settings.MIN);
    // A seek before the start of the file fails and leaves the stream where it stood,
    // which is at the candidate once its window has been counted.
    if (next < 0) [[unlikely]]
      sampleStream.seek(candidatePos);
    sampleStream.seek(next);
    if (!rejected) return;
  }
}

}  // namespace

int skipEqual(int value) { return sampleStream.skipEqual(value); }

void findMax() { findExtremum<MaximumSearch>(); }

void findMin() { findExtremum<MinimumSearch>(); }

bool checkTooClose() {
  const std::int32_t diff = wrappingSub(candidatePos, lastTransition);
  writeDistance("$$$$$$ Инфо Длина перехода ", diff);
  return diff <= settings.MIN;
}

void classifyInterval() {
  const std::int32_t diff = wrappingSub(candidatePos, lastTransition);
  if (settings.DEBUG != 0) writeDistance("$$$$$$ Длина перехода ", diff);
  longInterval = diff > settings.N;
  lastTransition = candidatePos;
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
