#include "decoder/extremum_search.h"

#include <gtest/gtest.h>

#include "app/settings.h"
#include "decoder/sample_stream.h"
#include "support/program_test.h"

namespace {

using Samples = std::vector<std::uint8_t>;

Samples operator+(Samples a, const Samples& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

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

TEST_P(WindowTable, CountsAboveRejectAMaximum) {
  // b = 20 at 1, c = 15, window 18 21 20 22 19: two above, two below, one equal.
  load(Samples{10, 20, 15, 18, 21, 20, 22, 19} + Samples{30, 5} + Samples(40, 5));
  settings.GLOBAL = GetParam().global;
  candidatePos = 1;
  sampleStream.seek(1);
  const ExtremumCounts counts = verifyExtremum(20);
  EXPECT_EQ(counts.countGreater, 2);
  EXPECT_EQ(counts.countLess, 2);
  EXPECT_EQ(sampleStream.tell(), 1);
  sampleStream.seek(0);
  findMax();
  EXPECT_EQ(candidatePos == 1, GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Global, WindowTable,
                         ::testing::Values(WindowCase{2, false}, WindowCase{3, true}));

TEST_F(SearchTest, MinimumSearchMirrorsTheMaximum) {
  load(Samples{50, 40, 40, 45, 41, 39, 44, 46, 47} + Samples{60, 70} + Samples(30, 70));
  settings.GLOBAL = 2;
  findMin();
  EXPECT_EQ(candidatePos, 1) << "one sample of the window below 40 is fewer than GLOBAL";
}

TEST_F(SearchTest, EmptyWindowAcceptsEveryShapeUnlessGlobalIsZero) {
  load(Samples{10, 20, 15, 30, 40, 50, 60} + Samples(20, 60));
  settings.GL = 0;
  findMax();
  EXPECT_EQ(candidatePos, 1);
  settings.GLOBAL = 0;
  sampleStream.seek(0);
  EXPECT_EQ(untilExit([] { findMax(); }), 255) << "every candidate rejected: the input runs out";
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

TEST_F(SearchTest, DebugNoticeIsSilentUnderNoSound) {
  load(Samples{40, 50, 45} + Samples(20, 45));
  settings.DEBUG = 1;
  settings.NOSOUND = 1;
  settings.NOMUSIC = 1;
  EXPECT_EQ(untilExit([] { findMin(); }), 255);
  EXPECT_TRUE(io->consoleStream.starts_with(" Ошибка в FINDMIN Первый меньше второго "));
  EXPECT_EQ(io->toneList().front(), (std::pair<unsigned, unsigned>{0, 100}));
}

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
