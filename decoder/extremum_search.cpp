#include "decoder/extremum_search.h"

#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "console/sound.h"
#include "decoder/position.h"
#include "decoder/sample_stream.h"
#include "platform/platform.h"

std::int32_t candidatePos = 0;
std::int32_t lastTransition = 0;
bool longInterval = false;

namespace {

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
  platform::outPrintf("%x коды %x %x %x", static_cast<unsigned>(sampleStream.tell()),
                      static_cast<unsigned>(a), static_cast<unsigned>(b), static_cast<unsigned>(c));
  platform::outLineEnd();
}

void writeDistance(const char* head, std::int32_t diff) {
  platform::outPrintf("%s%d $$$$$$$$", head, static_cast<int>(diff));
  platform::outLineEnd();
}

template <typename Search>
void findExtremum() {
  // A candidate rejected for its shape hands its b and c on as the next candidate's a and b:
  // the search steps on by one plateau without reading them again, the stream standing
  // right behind c instead of back at the candidate.
  bool stepping = false;
  int a = 0;
  int b = 0;
  int c = 0;
  std::int32_t cPos = 0;
  for (;;) {
    pollKeys();
    if (lastKey == 0x67) return;  // lower-case g as typed: the jump ends the search
    if (lastKey != 0 && stepping) {
      // A command ran: start afresh where the search stands, at the candidate, unless the
      // jump moved the stream.
      stepping = false;
      if (!isJumpCommand(lastKey)) sampleStream.seek(candidatePos);
    }
    if (stepping) {
      a = b;
      b = c;
      candidatePos = cPos;
    } else {
      a = sampleStream.readSample();
      b = skipEqual(a);
      candidatePos = wrappingSub(sampleStream.tell(), 1);
    }
    c = skipEqual(b);
    cPos = wrappingSub(sampleStream.tell(), 1);
    const bool debug = settings.DEBUG != 0;
    stepping = !debug && Search::wrongShape(a, b, c);
    if (stepping) continue;
    sampleStream.seek(candidatePos);
    if (debug) {
      traceCandidate(Search::trace, a, b, c);
      if (Search::suspicious(a, b)) {
        cueTone(200, 10);
        platform::console(Search::notice);
      }
      platform::current().waitMs(100);
      if (Search::wrongShape(a, b, c) || checkTooClose()) continue;
    }
    if (Search::beyond(verifyExtremum(b)) >= settings.GLOBAL) continue;
    classifyInterval();
    // In normal mode the next search starts MIN samples into the accepted extremum; in
    // debug mode it starts on it, and the too-close test keeps it off.
    if (!debug) sampleStream.seek(wrappingAdd(candidatePos, settings.MIN));
    return;
  }
}

}  // namespace

int skipEqual(int value) {
  int sample;
  do {
    sample = sampleStream.readSample();
  } while (sample == value);
  return sample;
}

void findMax() { findExtremum<MaximumSearch>(); }

void findMin() { findExtremum<MinimumSearch>(); }

ExtremumCounts verifyExtremum(int value) {
  ExtremumCounts counts{0, 0};
  skipEqual(value);
  // GL counts rounds as an unsigned 16-bit number: a negative GL examines 65536 + GL samples.
  for (auto rounds = static_cast<std::uint16_t>(settings.GL); rounds != 0; --rounds) {
    const int sample = sampleStream.readSample();
    if (sample < value) counts.countLess = static_cast<std::int16_t>(counts.countLess + 1);
    if (sample > value) counts.countGreater = static_cast<std::int16_t>(counts.countGreater + 1);
  }
  sampleStream.seek(candidatePos);
  return counts;
}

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
