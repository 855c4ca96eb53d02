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

struct MaximumSearch {
  static constexpr const char* trace = " FINDMAX Считываю сейчас по смещению ";
  static constexpr const char* notice = " Ошибка в FINDMAX Первый больше второго ";
  static constexpr bool kRising = true;  // the slope that leads up to a maximum
  static bool suspicious(int a, int b) { return a > b; }
  static bool wrongShape(int a, int b, int c) { return a > b || b < c; }
};

struct MinimumSearch {
  static constexpr const char* trace = " FINDMIN Считываю сейчас по смещению ";
  static constexpr const char* notice = " Ошибка в FINDMIN Первый меньше второго ";
  static constexpr bool kRising = false;
  static bool suspicious(int a, int b) { return a < b; }
  static bool wrongShape(int a, int b, int c) { return a < b || b > c; }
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

// GL counts rounds as an unsigned 16-bit number: a negative GL examines 65536 + GL samples.
std::uint16_t windowLength() { return static_cast<std::uint16_t>(settings.GL); }

// The samples of the verification window, the GL samples from the stream's position on,
// that lie beyond `value`, as the signed 16-bit count that is tested.
template <typename Search>
std::int16_t countBeyond(int value) {
  return static_cast<std::int16_t>(
      sampleStream.countBeyond(value, Search::kRising, windowLength()));
}

constexpr int kNoCandidate = -1;

// Debug mode: reads the candidate that starts at the stream's position, traces it, and
// tests its shape and its distance from the last extremum. Returns its b with the stream
// right behind its c, or kNoCandidate with the stream at the candidate.
template <typename Search>
[[gnu::noinline]] int readTracedCandidate() {
  const int a = sampleStream.readSample();
  const int b = skipEqual(a);
  candidatePos = wrappingSub(sampleStream.tell(), 1);
  const int c = skipEqual(b);
  traceCandidate(Search::trace, a, b, c);
  if (Search::suspicious(a, b)) {
    cueTone(200, 10);
    platform::console(Search::notice);
  }
  rest(100);
  if (Search::wrongShape(a, b, c) || checkTooClose()) {
    sampleStream.seek(candidatePos);
    return kNoCandidate;
  }
  return b;
}

// Normal mode: from the candidate that starts at the stream's position to the first one on
// that passes the shape test, a plateau that a slope towards the extremum reaches and the
// next sample leaves. The candidates before it fail that test: they lie on slopes, first
// perhaps on one away from the extremum, up to where it turns, then on one towards it. Each
// candidate costs a keyboard question: the first was asked by the search's poll, and the
// walk passes as many more as the countdown answers without looking; the candidate that
// needs a look is left to the poll. Returns the candidate's b with the stream right behind
// its c, or kNoCandidate with the stream where the candidate that needs the look starts,
// candidatePos being the plateau before it.
template <typename Search>
int walkToCandidate() {
  const int a = sampleStream.readSample();
  int first = skipEqual(a);  // the first candidate's b
  candidatePos = wrappingSub(sampleStream.tell(), 1);
  bool towards = (first > a) == Search::kRising;
  const std::uint32_t answered = questionsWithoutLook();
  std::uint32_t asked = 0;
  for (;;) {
    const SlopeEnd end =
        sampleStream.skipSlope(first, towards == Search::kRising, answered - asked);
    asked += end.plateaus;
    candidatePos = end.plateau;
    if (end.turned && towards) {
      answerQuestions(asked);
      return end.value;
    }
    // Past the limit, or turned towards the extremum: the stop begins the next candidate.
    if (!end.turned || asked == answered) break;
    ++asked;
    first = end.sample;
    towards = true;
  }
  answerQuestions(asked);
  sampleStream.seek(candidatePos);
  return kNoCandidate;
}

// After a poll that took the jump command, reading goes on at the position entered, which
// the command left in lastTransition.
void followJump() {
  if (isJumpCommand(lastKey)) sampleStream.seek(lastTransition);
}

template <typename Search>
void findExtremum() {
  for (;;) {
    // The keyboard is asked here, once for every candidate that the walk does not pass.
    pollKeys();
    followJump();
    if (lastKey == kJumpKey) return;  // the jump in lower case, as typed: the search ends
    const bool debug = settings.DEBUG != 0;
    const int b = debug ? readTracedCandidate<Search>() : walkToCandidate<Search>();
    if (b == kNoCandidate) continue;
    // The window begins right behind c, where the stream stands.
    const bool rejected = countBeyond<Search>(b) >= settings.GLOBAL;
    if (!rejected) classifyInterval();
    // After a rejection the next candidate starts at this one, its a being this one's b. In
    // normal mode the next search starts MIN samples into the accepted extremum; in debug
    // mode it starts on it, and the too-close test keeps it off.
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
