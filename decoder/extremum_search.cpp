#include "decoder/extremum_search.h"

#include "console/sound.h"
#include "platform/platform.h"

std::int32_t candidatePos = 0;
std::int32_t lastTransition = 0;
bool longInterval = false;

namespace search {

namespace {

// What the debug mode writes of a candidate, and what it takes for a shape worth a notice.
struct TracedSearch {
  const char* trace;
  const char* notice;
  bool (*suspicious)(int a, int b);
  bool (*wrongShape)(int a, int b, int c);
};

constexpr TracedSearch kTracedMaximum{
    " FINDMAX Считываю сейчас по смещению ", " Ошибка в FINDMAX Первый больше второго ",
    [](int a, int b) { return a > b; }, [](int a, int b, int c) { return a > b || b < c; }};
constexpr TracedSearch kTracedMinimum{
    " FINDMIN Считываю сейчас по смещению ", " Ошибка в FINDMIN Первый меньше второго ",
    [](int a, int b) { return a < b; }, [](int a, int b, int c) { return a < b || b > c; }};

void traceCandidate(const char* trace, int a, int b, int c) {
  platform::out(trace);
  platform::outPrintf("%x коды %x %x %x", static_cast<unsigned>(candidatePos),
                      static_cast<unsigned>(a), static_cast<unsigned>(b), static_cast<unsigned>(c));
  platform::outLineEnd();
}

}  // namespace

void traceDistance(const char* head, std::int32_t diff) {
  platform::outPrintf("%s%d $$$$$$$$", head, static_cast<int>(diff));
  platform::outLineEnd();
}

int readTracedCandidate(Extremum kind) {
  const TracedSearch& search = kind == Extremum::Maximum ? kTracedMaximum : kTracedMinimum;
  const int a = sampleStream.readSample();
  const int b = skipEqual(a);
  candidatePos = wrappingSub(sampleStream.tell(), 1);
  const int c = skipEqual(b);
  traceCandidate(search.trace, a, b, c);
  if (search.suspicious(a, b)) {
    cueTone(200, 10);
    platform::console(search.notice);
  }
  rest(100);
  if (search.wrongShape(a, b, c) || checkTooClose()) {
    sampleStream.seek(candidatePos);
    return kNoCandidate;
  }
  return b;
}

}  // namespace search

int skipEqual(int value) { return sampleStream.skipEqual(value); }

void findMax() { findExtremum<Extremum::Maximum>(); }

void findMin() { findExtremum<Extremum::Minimum>(); }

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
