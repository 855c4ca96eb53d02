/*
 * Feeds scripted keys to the key handling and checks what each one shows, costs and changes. A key
 * queued on io is taken by pollKeys, called directly or from inside a search, which leaves the
 * character in lastKey, echoes it, sounds a cue and carries out a command. Comparing io's event
 * log makes the order of echo, tone, wait and prompt count too. Jumps also act on the shared
 * sampleStream and bit state, and some tests run the whole program.
 */
#include "console/keyboard_commands.h"

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/settings.h"
#include "console/sound.h"
#include "decoder/extremum_search.h"
#include "decoder/sample_stream.h"
#include "output/byte_assembler.h"
#include "output/output_file.h"
#include "output/translation_table.h"
#include "support/program_test.h"
#include "tools/tape_frame.h"
#include "tools/tape_signal.h"
#include "tools/wave_file.h"

namespace {

using Tones = std::vector<std::pair<unsigned, unsigned>>;
using platform::Event;
using platform::Events;

// Pairs of frequency in Hz and length in ms; frequency 0 is a silent wait.
const Tones kKeyCue = {{2000, 200}};
// The key read, its echo, then its cue.
Events taken(std::uint16_t code, const std::string& echo) {
  return Events{Event::keyRead(code), Event::console("\r\n[KEY " + echo + "]")} +
         platform::soundOf(kKeyCue);
}

class KeysTest : public ProgramTest {
 protected:
  // The settings are shared, so a switch set by one test could otherwise alter the next.
  KeysTest() { resetSettings(); }
  void loadSamples(std::size_t count) {
    writeFile("raw", std::vector<std::uint8_t>(count, 128));
    ASSERT_TRUE(sampleStream.open(path("raw")));
  }
};

TEST_F(KeysTest, NoKeyCostsOneQueryAndNothingElse) {
  // A leftover value, so the 0 below shows that a poll without a key clears lastKey.
  lastKey = 'x';
  pollKeys();
  EXPECT_EQ(lastKey, 0);
  EXPECT_EQ(io->keyQueries, 1);
  EXPECT_TRUE(io->events.empty());
}

// As in the program: a look at every 256th question, and right after a look that found a
// key or a rest of the run.
TEST_F(KeysTest, PollLooksAtEveryNthQuestionAndAgainAfterAKeyOrARest) {
  pollCountdown.questionsPerLook = kQuestionsPerLook;
  for (std::uint32_t i = 0; i < 2 * kQuestionsPerLook + 1; ++i) pollKeys();
  EXPECT_EQ(io->keyQueries, 3) << "the first question, the 257th and the 513th";
  io->typeChar('a');
  io->typeChar('b');
  // These are questions 514 to 768. The next look is due at 769, so both keys stay unseen.
  for (std::uint32_t i = 1; i < kQuestionsPerLook; ++i) pollKeys();
  EXPECT_EQ(io->keyQueries, 3);
  std::string seen;
  // Question 769 finds a, 770 looks at once and finds b, 771 looks and finds nothing, and 772 does
  // not look; lastKey is 0 after both of the last two.
  for (int i = 0; i < 4; ++i) {
    pollKeys();
    seen += lastKey == 0 ? '_' : static_cast<char>(lastKey);
  }
  EXPECT_EQ(seen, "ab__");
  EXPECT_EQ(io->keyQueries, 6) << "a look for each key, one that found none, then a pause";
  // Without the rest the next look would come at question 1027, 256 after the one at 771.
  rest(10);
  pollKeys();
  EXPECT_EQ(io->keyQueries, 7) << "time passed: the next question looks";
}

struct EchoCase {
  std::uint16_t code;
  // Equals the low byte of code in every row. Sixteen bits keep 0xE0 at 224, where a signed char
  // would make it -32.
  std::int16_t character;
  const char* echo;
};

class EchoTable : public KeysTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoTable, KeysThatAreNoCommandAreEchoedAndCued) {
  io->pressKey(GetParam().code);
  pollKeys();
  EXPECT_EQ(lastKey, GetParam().character);
  EXPECT_EQ(io->events, taken(GetParam().code, GetParam().echo));
  EXPECT_EQ(settings.DEBUG, 0);
  EXPECT_EQ(settings.PRINT, 1);
}

// For 0x3B00 the low byte is 0, so lastKey reads 0 just as it does without a key, yet the key is
// taken, echoed as a space and cued.
INSTANTIATE_TEST_SUITE_P(Keys, EchoTable,
                         ::testing::Values(EchoCase{0x0231, '1', "1"}, EchoCase{0x0D2B, '+', "+"},
                                           EchoCase{0x0C2D, '-', "-"}, EchoCase{0x1C0D, 0x0D, "\r"},
                                           EchoCase{0x3B00, 0, " "}, EchoCase{0x48E0, 0xE0, "р"},
                                           EchoCase{0x2D78, 'x', "x"}, EchoCase{0x2207, 7, "\a"}));

TEST_F(KeysTest, DebugSwitchLineEndBeforeItsCue) {
  // The 5 goes to 0 and the next press gives 1, so the switch does not bring the old level back.
  settings.DEBUG = 5;
  io->pressKey(0x3920);
  pollKeys();
  EXPECT_EQ(settings.DEBUG, 0);
  EXPECT_EQ(io->events, taken(0x3920, " ") + Events{Event::out("\n")} +
                            platform::soundOf({{512, 512}, {0, 100}}));
  io->pressKey(0x3920);
  pollKeys();
  EXPECT_EQ(settings.DEBUG, 1);
}

TEST_F(KeysTest, PrintSwitchCueBeforeItsLineEnd) {
  for (std::uint16_t key : {0x1970, 0x1950}) {  // p, then P
    io->pressKey(key);
    pollKeys();
  }
  EXPECT_EQ(settings.PRINT, 1);
  // The line end falls between the tone and the 100 ms wait, while the DEBUG switch writes it
  // before its tone; giving both switches one order would break one of the tests.
  const Events cueLineEndWait =
      platform::soundOf({{512, 512}}) + Events{Event::out("\n")} + platform::soundOf({{0, 100}});
  EXPECT_EQ(io->events, taken(0x1970, "p") + cueLineEndWait + taken(0x1950, "P") + cueLineEndWait);
}

TEST_F(KeysTest, NoSoundLeavesOnlyTheEchoAndTheSwitchWait) {
  settings.NOSOUND = 1;
  io->typeChar(' ');
  io->typeChar('q');
  pollKeys();
  pollKeys();
  EXPECT_EQ(io->events,
            (Events{Event::keyRead(' '), Event::console("\r\n[KEY  ]"), Event::out("\n"),
                    Event::wait(100), Event::keyRead('q'), Event::console("\r\n[KEY q]")}));
}

TEST_F(KeysTest, PauseSwallowsOneKeyWithoutEchoOrCue) {
  // Two polls use up all four keys: a pause key is echoed and cued, then the same poll reads the
  // key after it merely to resume.
  for (std::uint16_t key : {0x1F73, 0x011B, 0x1F53, 0x1970}) io->pressKey(key);  // s ESC S p
  pollKeys();
  EXPECT_EQ(io->events, (taken(0x1F73, "s") +
                         Events{Event::console("[STOP]"), Event::keyRead(platform::kKeyEsc)}))
      << "ESC only resumes";
  pollKeys();
  EXPECT_EQ(settings.PRINT, 1) << "the p ended the pause and is no command";
  EXPECT_EQ(io->consoleStream, "\r\n[KEY s][STOP]\r\n[KEY S][STOP]");
  EXPECT_EQ(io->toneList(), (Tones{{2000, 200}, {2000, 200}}));
  EXPECT_EQ(io->keysLeft(), 0u);
}

TEST_F(KeysTest, SeveralKeysAreTakenOnePerPollInOrder) {
  for (char c : std::string("ab c")) io->typeChar(c);
  std::string seen;
  for (int i = 0; i < 5; ++i) {
    pollKeys();
    seen += lastKey == 0 ? '_' : static_cast<char>(lastKey);
  }
  EXPECT_EQ(seen, "ab c_");
  EXPECT_EQ(io->consoleStream, "\r\n[KEY a]\r\n[KEY b]\r\n[KEY  ]\r\n[KEY c]");
}

TEST_F(KeysTest, EscEndsTheRunAfterItsEchoAndCue) {
  loadSamples(10);
  settings.NOMUSIC = 1;
  io->pressKey(platform::kKeyEsc);
  EXPECT_EQ(untilExit([] { pollKeys(); }), 255);
  EXPECT_TRUE(io->consoleStream.starts_with("\r\n[KEY \u2190]"));
  EXPECT_EQ(io->toneList(), kKeyCue);
  EXPECT_NE(io->stdoutText.find("ЗАПИСЬ ПРЕКРАЩЕНА"), std::string::npos);
}

struct JumpCase {
  const char* entry;
  std::int32_t position;
};

class JumpTable : public KeysTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpTable, EntryMovesTheStreamAndSynchronises) {
  loadSamples(100);
  // A jump treats these two differently: the bit count goes to 0, so a new byte starts at the
  // entry, while the register keeps its 0x5A.
  bitCount = 5;
  shiftRegister = 0x5A;
  io->setInput(GetParam().entry);
  io->typeChar('g');
  findMax();  // the jump ends the search at once, the stream at the position entered
  EXPECT_EQ(lastKey, 'g');
  EXPECT_EQ(io->stdoutText, "\nВведите адрес перехода после считаной единицы: \n");
  EXPECT_EQ(lastTransition, GetParam().position);
  EXPECT_EQ(settings.SYNC, 1);
  EXPECT_EQ(bitCount, 0);
  EXPECT_EQ(shiftRegister, 0x5A);
  if (GetParam().position >= 0) {
    EXPECT_EQ(sampleStream.tell(), GetParam().position);
  }
}

// The prefix sets the base: 0x1F is 31, 017 is octal 15 and 17 is decimal. Blank lines and spaces
// before the number are skipped; a word or the end of input gives 0.
INSTANTIATE_TEST_SUITE_P(Entries, JumpTable,
                         ::testing::Values(JumpCase{"0x1F\n", 31}, JumpCase{"017\n", 15},
                                           JumpCase{"17\n", 17}, JumpCase{"-0x10\n", -16},
                                           JumpCase{"\n\n 40\n", 40}, JumpCase{"word\n", 0},
                                           JumpCase{"", 0}));

TEST_F(KeysTest, NegativeJumpEndsTheRunAtTheNextRead) {
  loadSamples(100);
  settings.NOMUSIC = 1;
  io->setInput("-0x10\n");
  // The upper case letter keeps findMax searching after the jump, so its own next read meets
  // position -16; with g it would return before reading.
  io->typeChar('G');
  EXPECT_EQ(untilExit([] { findMax(); }), 255);
}

TEST_F(KeysTest, JumpPromptBeforeTheReadItsLineEndAfter) {
  loadSamples(100);
  io->setInput("17\n", 3000);
  io->typeChar('g');
  pollKeys();
  EXPECT_EQ(io->events, (taken(0x67, "g") +
                         Events{Event::out("\nВведите адрес перехода после считаной единицы: "),
                                Event::stdinRead("17\n"), Event::out("\n")}));
  EXPECT_EQ(io->events[io->find(Event::Kind::StdinRead)].atMs, 3000u)
      << "the read waited for the operator";
}

TEST_F(KeysTest, FailedEntryKeepsLaterJumpsAtZero) {
  loadSamples(100);
  // The first jump stops at the word and gives 0, and the second does not get past it to the 50.
  io->setInput("word 50\n");
  io->typeChar('g');
  pollKeys();
  io->typeChar('g');
  pollKeys();
  EXPECT_EQ(lastTransition, 0);
}

TEST_F(KeysTest, LowerCaseGEndsTheFirstSearchUpperCaseDoesNot) {
  // The level is 100 up to index 30, then climbs by 5 per sample to 150 at index 40 and falls to
  // 55 at 59.
  std::vector<std::uint8_t> samples(60, 100);
  // flat, then one peak at 40
  for (int i = 30; i < 60; ++i)
    samples[i] = static_cast<std::uint8_t>(i < 40 ? 100 + (i - 30) * 5 : 150 - (i - 40) * 5);
  writeFile("raw", samples);
  ASSERT_TRUE(sampleStream.open(path("raw")));
  settings.BEG = 1;
  candidatePos = -7;
  io->setInput("25\n");
  io->typeChar('g');
  findFirstExtremum();
  EXPECT_EQ(candidatePos, -7) << "no candidate examined";
  EXPECT_EQ(sampleStream.tell(), 25);

  io->setInput("25\n");
  io->typeChar('G');
  sampleStream.seek(1);
  findMax();
  EXPECT_EQ(candidatePos, 40) << "the search went on from the new position";
}

TEST_F(KeysTest, JumpBeforeTheSyncByteStillDropsTheHeaderBytes) {
  applySkipDefault();  // 5 in text mode
  buildTranslationTable();
  ASSERT_TRUE(outputFile.open(path("out.bin"), 0, 0));
  loadSamples(100);
  io->setInput("10\n");
  io->typeChar('g');
  pollKeys();
  // Sends A to F, highest bit first. The jump has switched SYNC on, so bytes are assembled from
  // the first bit; the skip of 5 drops A to E and leaves F.
  for (int byte = 0; byte < 6; ++byte)
    for (int bit = 7; bit >= 0; --bit) pushBit(static_cast<std::int16_t>(('A' + byte) >> bit & 1));
  outputFile.close();
  EXPECT_EQ(readFile("out.bin"), (std::vector<std::uint8_t>{'F'}));
  EXPECT_TRUE(io->toneList() == kKeyCue) << "no melody at a jump";
}

TEST_F(KeysTest, EscBeforeTheSyncByteLeavesAnEmptyFile) {
  const auto bits = tapegen::frameBits(tapegen::makeFrame({'A', 'B', 'C'}, 5));
  writeFile("tape.wav", tapegen::waveFile(tapegen::renderSignal(bits, {}).samples, 11025));
  // The last argument holds the key back until the keyboard is asked a third time. The two
  // discards before decoding use the first two questions and would otherwise throw the ESC away.
  io->pressKey(platform::kKeyEsc, 0, 3);  // at the first poll of decoding
  EXPECT_EQ(run({"IN=" + path("tape.wav"), "OUT=" + path("out.txt"), "BEG=44", "NOMUSIC"}), 255);
  EXPECT_NE(io->stdoutText.find("Декодировано 0 байтов"), std::string::npos);
  EXPECT_TRUE(exists("out.txt"));
  EXPECT_TRUE(readFile("out.txt").empty());
}

TEST_F(KeysTest, KeysTypedBeforeDecodingNeverReachThePoll) {
  const auto bits = tapegen::frameBits(tapegen::makeFrame({'A'}, 5));
  writeFile("tape.wav", tapegen::waveFile(tapegen::renderSignal(bits, {}).samples, 11025));
  io->setInput(path("tape.wav") + "\n", 5000);  // the name, typed by 5 s
  io->pressKey(platform::kKeyEsc);              // before the run starts
  io->pressKey(platform::kKeyEsc, 3000);        // two more while the name is typed
  io->pressKey(platform::kKeyEsc, 3000);
  // Without IN the name is read from standard input, and without BEG the run walks the wave
  // header, which a key can stop. So an early key can be used up in three places before decoding
  // polls.
  run({"OUT=" + path("out.txt"), "NOMUSIC"});
  EXPECT_EQ(io->keysLeft(), 0u);
  EXPECT_EQ(io->consoleStream.find("[KEY"), std::string::npos);
  EXPECT_EQ(readFile("out.txt"), (std::vector<std::uint8_t>{'A'}));
  Events keys;
  for (const Event& event : io->events)
    if (event.kind == Event::Kind::KeyRead || event.kind == Event::Kind::KeysDiscarded)
      keys.push_back(event);
  EXPECT_EQ(keys, (Events{Event::keysDiscarded(1), Event::keyRead(platform::kKeyEsc),
                          Event::keysDiscarded(1)}))
      << "one thrown away at the start, one stops the header walk, one thrown away last";
  EXPECT_EQ(io->events[io->find(Event::Kind::Clock) + 1], Event::keysDiscarded(1))
      << "right after the run clock starts";
}

TEST_F(KeysTest, FlushDiscardsEveryWaitingKey) {
  for (char c : std::string("abc")) io->typeChar(c);
  flushKeys();
  EXPECT_EQ(io->keysLeft(), 0u);
  EXPECT_EQ(io->events, (Events{Event::keysDiscarded(3)})) << "neither echoed nor cued";
}

}  // namespace
