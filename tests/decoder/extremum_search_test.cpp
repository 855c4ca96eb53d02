/*
 * Runs the searches for maxima and minima on small hand-made recordings and checks where they
 * settle. A test loads samples, adjusts the settings, calls a search, and then reads the results
 * from shared program state: candidatePos, lastTransition, the stream's position, and the text and
 * tones the test platform collected. Because the stream and the settings are global, the order is
 * load, set, search; a second search goes on from where the first left the stream. Searches that
 * find no extremum end the run, which untilExit turns into the exit code 255, or -1 when the
 * search returned.
 */
#include "decoder/extremum_search.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "app/command_line.h"
#include "app/program_state.h"
#include "app/settings.h"
#include "decoder/sample_stream.h"
#include "support/program_test.h"

namespace {

using Samples = std::vector<std::uint8_t>;

// Takes the left side by value, so a chain of pieces appends to its own copy and the named pieces
// stay as they were.
Samples operator+(Samples a, const Samples& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Resets the settings before each test, so a test names just the ones it changes. The expectations
// rest on the defaults too, such as a MIN of 6, a window of 5 samples and an N of 17.
class SearchTest : public ProgramTest {
 protected:
  SearchTest() { resetSettings(); }
  // The samples as a raw file from offset 0, opened as the input.
  void load(const Samples& samples) {
    writeFile("raw", samples);
    ASSERT_TRUE(sampleStream.open(path("raw")));
  }
};

TEST_F(SearchTest, PlateauIsTheCandidateAtItsFirstSample) {
  load(Samples{10, 20, 20, 20, 15} + Samples{10, 10, 10, 10, 10} + Samples(20, 10));
  findMax();
  EXPECT_EQ(candidatePos, 1);
  EXPECT_EQ(lastTransition, 1);
  EXPECT_EQ(sampleStream.tell(), 1 + 6) << "normal mode: the next search starts MIN past it";
}

TEST_F(SearchTest, NegativeMinNeverSendsTheSearchBack) {
  // Started three samples before each extremum, the searches would go round 2 and 3 for ever.
  const Samples zigzag = Samples{10, 10, 30, 20, 30, 20, 30, 20} + Samples(10, 25);
  // Each value of MIN starts again from a fresh load. The searches then alternate, maxima at 2, 4,
  // 6 and minima at 3, 5, 7, each starting on the extremum before it.
  for (const std::int16_t min : {0, -1, -3, -25536}) {
    SCOPED_TRACE("MIN " + std::to_string(min));
    load(zigzag);
    settings.MIN = min;
    for (std::int32_t extremum = 2; extremum < 8; ++extremum) {
      ASSERT_EQ(untilExit(extremum % 2 == 0 ? findMax : findMin), -1);
      ASSERT_EQ(candidatePos, extremum);
      ASSERT_EQ(sampleStream.tell(), extremum);
    }
  }
}

// The first distance is measured from BEG - MIN, here 0 + 3 = 3, so the peak at 1 lies at -2. That
// is above the MIN of -3, which is why the candidate stands.
TEST_F(SearchTest, NegativeMinCountsAsItIsInTheDistancesOfDebugMode) {
  load(Samples{100, 110, 100} + Samples(20, 100));
  settings.BEG = 0;
  settings.MIN = -3;
  settings.DEBUG = 1;
  findFirstExtremum();
  EXPECT_EQ(candidatePos, 1) << "2 samples before BEG - MIN: not too close";
  EXPECT_NE(io->stdoutText.find("$$$$$$ Длина перехода -2 $$$$$$$$"), std::string::npos);
}

// The candidate moves on by one sample after a rejection, so the 20 that was the middle of the
// first three becomes the start of the next. A search that skipped the rejected three would begin
// on the 25 and miss the peak.
TEST_F(SearchTest, RisingCandidateIsRejectedAndTheNextStartsOnIt) {
  load(Samples{10, 20, 25, 12} + Samples(10, 12));
  findMax();
  EXPECT_EQ(candidatePos, 2) << "a = 20, b = 25 after 10, 20, 25 was rejected";
}

struct WindowCase {
  std::int16_t global;
  bool accepted;
};

class WindowTable : public SearchTest, public ::testing::WithParamInterface<WindowCase> {};

// The window starts behind c, at index 3, and a candidate falls once the count reaches GLOBAL: two
// samples above reject at 2 and pass at 3. The 30 followed by 5 gives the rejecting case a later
// peak to end on, so the input does not run out.
TEST_P(WindowTable, CountsAboveRejectAMaximum) {
  // b = 20 at 1, c = 15, window 18 21 20 22 19: two above, two below, one equal, which
  // counts in neither.
  load(Samples{10, 20, 15, 18, 21, 20, 22, 19} + Samples{30, 5} + Samples(40, 5));
  settings.GLOBAL = GetParam().global;
  findMax();
  EXPECT_EQ(candidatePos == 1, GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Global, WindowTable,
                         ::testing::Values(WindowCase{2, false}, WindowCase{3, true}));

// The plateau of 40 counts from index 1, but its window starts behind the 45 that ends it: 41, 39,
// 44, 46, 47. Just the 39 lies below.
TEST_F(SearchTest, MinimumSearchMirrorsTheMaximum) {
  load(Samples{50, 40, 40, 45, 41, 39, 44, 46, 47} + Samples{60, 70} + Samples(30, 70));
  settings.GLOBAL = 2;
  findMin();
  EXPECT_EQ(candidatePos, 1) << "one sample of the window below 40 is fewer than GLOBAL";
}

// With no samples to examine the count is 0, which is below the default GLOBAL and so passes. A
// GLOBAL of 0 is reached by that same 0, so the peak that was accepted a moment ago is rejected.
TEST_F(SearchTest, EmptyWindowAcceptsEveryShapeUnlessGlobalIsZero) {
  load(Samples{10, 20, 15, 30, 40, 50, 60} + Samples(200, 60));
  settings.GL = 0;
  findMax();
  EXPECT_EQ(candidatePos, 1);
  settings.GLOBAL = 0;
  sampleStream.seek(0);
  EXPECT_EQ(untilExit([] { findMax(); }), 255) << "every candidate rejected: the input runs out";
}

// The second peak lies before the first one, so a position or a mark kept from the earlier input
// would show as a wrong candidate.
TEST_F(SearchTest, AnotherInputIsSearchedAfresh) {
  for (const std::int32_t peak : {100, 50}) {
    Samples samples(1000, 10);
    samples[peak] = 20;
    sampleStream.open(samples);
    findMax();
    EXPECT_EQ(candidatePos, peak);
  }
}

TEST_F(SearchTest, NegativeWindowLengthCountsAsUnsigned) {
  // GL = -1 examines 65535 samples: more than the file holds, so the run ends in the window.
  load(Samples{10, 20, 15} + Samples(100, 15));
  settings.GL = -1;
  EXPECT_EQ(untilExit([] { findMax(); }), 255);
  EXPECT_NE(io->stdoutText.find("ЗАПИСЬ ПРЕКРАЩЕНА"), std::string::npos);
}

struct IntervalCase {
  std::int32_t distance;
  bool longInterval;
};

class IntervalTable : public SearchTest, public ::testing::WithParamInterface<IntervalCase> {};

// The distance must exceed N, so 17 is short and 18 is long. The -5 holds the comparison to signed
// numbers, since as unsigned it would be huge and count as long. Whatever the verdict,
// lastTransition moves up to the candidate, ready for the next interval.
TEST_P(IntervalTable, LongOnlyBeyondN) {
  lastTransition = 1000;
  candidatePos = 1000 + GetParam().distance;
  classifyInterval();
  EXPECT_EQ(longInterval, GetParam().longInterval);
  EXPECT_EQ(lastTransition, candidatePos);
  EXPECT_EQ(io->stdoutText, "");
}

INSTANTIATE_TEST_SUITE_P(N17, IntervalTable,
                         ::testing::Values(IntervalCase{17, false}, IntervalCase{18, true},
                                           IntervalCase{1, false}, IntervalCase{-5, false}));

// PrintTo makes a failing case show the key's name instead of the raw bytes of the struct.
struct SlopeKey {
  const char* name;
  std::uint16_t code;
  friend void PrintTo(const SlopeKey& key, std::ostream* os) { *os << key.name; }
};

class SlopeKeyTable : public SearchTest,
                      public ::testing::WithParamInterface<std::tuple<SlopeKey, bool>> {};

// A key typed at any question of the keyboard on the way up to a peak (down to a trough):
// its command runs, and the search goes on from the candidate it had reached, so it accepts
// the same extremum as without the key; the jump alone moves it, to the next peak past the
// position typed.
TEST_P(SlopeKeyTable, SearchGoesOnFromTheCandidateAfterTheCommand) {
  const auto& [key, maximum] = GetParam();
  const bool jump = key.code == 0x2247;
  // Up to a peak at 9, down, flat around the jump target 24, up to a second peak at 33.
  Samples samples;
  // Ten rising values put the 100 at index 9, nine falling ones end at 18, and the flat stretch
  // runs on to 28. Five rising values then put the second 100 at 33.
  for (int v = 10; v <= 100; v += 10) samples.push_back(static_cast<std::uint8_t>(v));
  for (int v = 90; v >= 10; v -= 10) samples.push_back(static_cast<std::uint8_t>(v));
  samples = samples + Samples(10, 10);
  for (int v = 20; v <= 100; v += 20) samples.push_back(static_cast<std::uint8_t>(v));
  for (int v = 80; v >= 20; v -= 20) samples.push_back(static_cast<std::uint8_t>(v));
  samples = samples + Samples(30, 10);
  // Mirroring the values turns the peaks into troughs at the same indexes, so both searches share
  // one set of expected positions.
  if (!maximum)
    for (std::uint8_t& sample : samples) sample = static_cast<std::uint8_t>(255 - sample);
  void (*search)() = maximum ? findMax : findMin;

  // Without a key: the questions asked up to the first peak, its rising slope included.
  load(samples);
  search();
  ASSERT_EQ(candidatePos, 9);
  // This count from the run without a key bounds the loop below, which types the key at each of
  // these questions in turn.
  const long questions = io->keyQueries;
  ASSERT_GE(questions, 8) << "one question per step of the slope";

  for (long at = 1; at <= questions; ++at) {
    SCOPED_TRACE("key at question " + std::to_string(at));
    // Each round gets its own platform and fresh program state, so neither a key nor a setting
    // switched by a command carries over into the next round.
    platform::TestPlatform keyboard;
    platform::install(keyboard);
    resetProgramState();
    resetSettings();
    lastTransition = -100;  // keeps a switch into debug mode clear of its too-close test
    load(samples);
    keyboard.setInput("24\n");
    keyboard.pressKey(key.code, 0, at);
    EXPECT_EQ(untilExit(search), -1) << "the search ran to the end of the input";
    // Proves the key was really taken. Otherwise a round in which it was never read would pass
    // without having tried anything.
    EXPECT_EQ(keyboard.keysLeft(), 0u);
    EXPECT_NE(keyboard.consoleStream.find("[KEY "), std::string::npos);
    EXPECT_EQ(candidatePos, jump ? 33 : 9);
    // The local platform dies with this round, so the fixture's own must be back in place before
    // that.
    platform::install(*io);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SlopeKeyTable,
    ::testing::Combine(::testing::Values(SlopeKey{"x", 0x2D78}, SlopeKey{"p", 0x1970},
                                         SlopeKey{"Space", 0x3920}, SlopeKey{"G", 0x2247},
                                         SlopeKey{"s", 0x1F73}),
                       ::testing::Bool()),
    [](const auto& info) {
      // Test names may hold letters, digits and underscores, and must differ, hence the key's name
      // joined with the search's.
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_FindMax" : "_FindMin");
    });

// The limit itself is too close: 106 - 100 = 6 equals MIN, while 7 passes. The check leaves
// lastTransition alone, so the second call and classifyInterval still measure from 100.
TEST_F(SearchTest, DebugTracesAndTooCloseTest) {
  settings.DEBUG = 1;
  lastTransition = 100;
  candidatePos = 106;
  EXPECT_TRUE(checkTooClose());
  candidatePos = 107;
  EXPECT_FALSE(checkTooClose());
  classifyInterval();
  EXPECT_EQ(io->stdoutText,
            "$$$$$$ Инфо Длина перехода 6 $$$$$$$$\n"
            "$$$$$$ Инфо Длина перехода 7 $$$$$$$$\n"
            "$$$$$$ Длина перехода 7 $$$$$$$$\n");
}

// Starting at 499 makes 126, 132, 129 the first three samples examined. The line shows the offset
// of the middle one, 500 or 1f4, and the three values as 7e 84 81.
TEST_F(SearchTest, DebugCandidateLinesInLowerCaseHexadecimal) {
  Samples samples(499, 126);
  load(samples + Samples{126, 132, 129} + Samples(10, 120));
  settings.DEBUG = 1;
  lastTransition = 0;
  sampleStream.seek(499);
  findMax();
  EXPECT_EQ(io->stdoutText,
            " FINDMAX Считываю сейчас по смещению 1f4 коды 7e 84 81\n"
            "$$$$$$ Инфо Длина перехода 500 $$$$$$$$\n"
            "$$$$$$ Длина перехода 500 $$$$$$$$\n");
  EXPECT_EQ(sampleStream.tell(), 500) << "debug mode: the next search starts on the extremum";
  EXPECT_EQ(io->toneList(), (std::vector<std::pair<unsigned, unsigned>>{{0, 100}}));
}

// After the fall to 40 the signal rises to 45 and stays there. No maximum follows, so the run ends
// at the end of the input, with the notice and its tone coming first.
TEST_F(SearchTest, DebugNoticeOfAFallingStartInTheMaximumSearch) {
  load(Samples{50, 40, 45} + Samples(20, 45));
  settings.DEBUG = 1;
  lastTransition = -100;
  EXPECT_EQ(untilExit([] { findMax(); }), 255);
  EXPECT_TRUE(io->consoleStream.starts_with(" Ошибка в FINDMAX Первый больше второго "));
  const auto tones = io->toneList();
  ASSERT_GE(tones.size(), 2u);
  EXPECT_EQ(tones[0], (std::pair<unsigned, unsigned>{200, 10}));
  EXPECT_EQ(tones[1], (std::pair<unsigned, unsigned>{0, 100}));
}

// The mirrored start for the minimum search. The notice is still written, but its tone of 200 is
// gone, and the first tone is the one that came second with sound on.
TEST_F(SearchTest, DebugNoticeIsSilentUnderNoSound) {
  load(Samples{40, 50, 45} + Samples(20, 45));
  settings.DEBUG = 1;
  settings.NOSOUND = 1;
  settings.NOMUSIC = 1;
  EXPECT_EQ(untilExit([] { findMin(); }), 255);
  EXPECT_TRUE(io->consoleStream.starts_with(" Ошибка в FINDMIN Первый меньше второго "));
  EXPECT_EQ(io->toneList().front(), (std::pair<unsigned, unsigned>{0, 100}));
}

// Nothing in the window of the peak at 9 is higher, so its distance alone rejects it: 9 - 3 = 6
// does not exceed MIN. The peak at 19 is 16 away and passes.
TEST_F(SearchTest, DebugModeRejectsCandidatesWithinMin) {
  // Maxima at 3 and at 9 and 10: with lastTransition 3, the one at 9 is 6 away (too close).
  load(Samples{10, 20, 10, 30, 10, 10, 10, 10, 10, 40, 10} + Samples(8, 10) + Samples{50, 10} +
       Samples(10, 10));
  settings.DEBUG = 1;
  lastTransition = 3;
  sampleStream.seek(4);
  findMax();
  EXPECT_EQ(candidatePos, 19);
}

// BEG of 1 starts on the second 100, and the first change after it chooses the search: down to 90
// looks for a minimum, up to 110 for a maximum.
TEST_F(SearchTest, FirstExtremumFollowsTheFirstSlope) {
  load(Samples{100, 100, 90, 80, 90} + Samples(20, 95));
  settings.BEG = 1;
  findFirstExtremum();
  EXPECT_EQ(candidatePos, 3) << "falling start: a minimum";
  EXPECT_EQ(lastTransition, 3);

  load(Samples{100, 100, 110, 120, 110} + Samples(20, 105));
  settings.BEG = 1;
  findFirstExtremum();
  EXPECT_EQ(candidatePos, 3) << "rising start: a maximum";
}

// The reference point is 0 - 6 = -6, so the peak at 1 is 7 away, one more than MIN, and is not too
// close.
TEST_F(SearchTest, FirstExtremumMeasuresFromMinBeforeBeg) {
  load(Samples{100, 110, 100} + Samples(20, 100));
  settings.BEG = 0;
  settings.MIN = 6;
  settings.DEBUG = 1;
  findFirstExtremum();
  EXPECT_NE(io->stdoutText.find("$$$$$$ Длина перехода 7 $$$$$$$$"), std::string::npos);
}

TEST_F(SearchTest, ConstantSignalEndsTheRunInsideSkipEqual) {
  load(Samples(1000, 128));
  settings.BEG = 10;
  EXPECT_EQ(untilExit([] { findFirstExtremum(); }), 255);
}

}  // namespace
