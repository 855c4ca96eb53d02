#include "console/sound.h"

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/settings.h"
#include "support/program_test.h"
#include "tools/tape_frame.h"
#include "tools/tape_signal.h"
#include "tools/wave_file.h"

namespace {

using Tones = std::vector<std::pair<unsigned, unsigned>>;
using platform::Event;
using platform::Events;
using platform::soundOf;

const Tones kSyncMelody = {{0, 200},   {400, 100}, {480, 100}, {560, 100}, {560, 100},
                           {400, 100}, {500, 100}, {560, 100}, {350, 100}, {600, 100},
                           {460, 100}, {570, 100}, {700, 100}, {500, 200}};
const Tones kClosingMelody = {{0, 200},    {1000, 100}, {900, 100},  {800, 100}, {1000, 100},
                              {2000, 100}, {800, 100},  {2000, 100}, {800, 100}, {1000, 100},
                              {900, 100},  {800, 100},  {1000, 100}, {2000, 100}};

unsigned lengthOf(const Tones& tones) {
  unsigned ms = 0;
  for (const auto& tone : tones) ms += tone.second;
  return ms;
}

class SoundTest : public ProgramTest {
 protected:
  SoundTest() { resetSettings(); }
};

TEST_F(SoundTest, MelodiesNoteForNote) {
  settings.NOSOUND = 1;  // melodies are never silenced by it
  playMelody(syncMelody);
  EXPECT_EQ(io->events, soundOf(kSyncMelody));
  EXPECT_EQ(lengthOf(kSyncMelody), 1600u);
  io->clearHistory();
  playMelody(closingMelody);
  EXPECT_EQ(io->events, soundOf(kClosingMelody));
  EXPECT_EQ(lengthOf(kClosingMelody), 1500u);
}

TEST_F(SoundTest, RepeatedNotesStopAndRestartTheSpeaker) {
  playMelody(syncMelody);
  // Notes 4 and 5 are both 560 Hz: the speaker stops between them.
  const std::size_t fourth = 1 + 3 * 2;  // after the rest and three notes
  ASSERT_GE(io->events.size(), fourth + 6);
  EXPECT_EQ(Events(io->events.begin() + fourth, io->events.begin() + fourth + 6),
            (Events{Event::toneOn(560), Event::wait(100), Event::toneOff(), Event::toneOn(560),
                    Event::wait(100), Event::toneOff()}));
  EXPECT_FALSE(io->speakerOn);
}

TEST_F(SoundTest, CueIsSilentAndInstantUnderNoSoundTheAlertIsNot) {
  settings.NOSOUND = 1;
  cueTone(2000, 200);
  EXPECT_TRUE(io->events.empty());
  EXPECT_EQ(io->clockMs, 0u);
  alertTone(100, 300);
  EXPECT_EQ(io->toneList(), (Tones{{100, 300}}));
  EXPECT_EQ(io->clockMs, 300u);
}

struct SwitchCase {
  bool noSound;
  bool noMusic;
};

class SwitchTable : public SoundTest, public ::testing::WithParamInterface<SwitchCase> {};

// A whole run: the log switched off and on again at the start, the sync byte, two bytes.
TEST_P(SwitchTable, EverySoundOfARunInItsPlace) {
  tapegen::Frame frame = tapegen::makeFrame({'H', 'I'}, 5);
  writeFile("tape.wav",
            tapegen::waveFile(tapegen::renderSignal(tapegen::frameBits(frame), {}).samples, 11025));
  // Typed once decoding runs: the two discards before it ask the keyboard twice.
  io->pressKey('p', 0, 3);
  io->pressKey('p', 0, 1);
  std::vector<std::string> words = {"IN=" + path("tape.wav"), "OUT=" + path("out.txt"), "BEG=44"};
  if (GetParam().noSound) words.push_back("NOSOUND");
  if (GetParam().noMusic) words.push_back("NOMUSIC");
  ASSERT_EQ(run(words), 255);
  ASSERT_EQ(readFile("out.txt"), (std::vector<std::uint8_t>{'H', 'I'}));

  // The log from the first key on, texts and clock readings blanked: where each sound
  // stands among the echoes, the line ends, the decoding log and the summary.
  Events shape = io->eventsFrom(io->find(Event::Kind::KeyRead));
  for (Event& event : shape) {
    event.text.clear();
    if (event.kind == Event::Kind::Clock) event.value = 0;
  }
  const Tones cues = GetParam().noSound ? Tones{} : Tones{{2000, 200}, {512, 512}};
  // Echo, cues, line end, and the switch's wait, which remains under NOSOUND.
  const Events logSwitch = Events{Event::keyRead('p'), Event::console("")} + soundOf(cues) +
                           Events{Event::out("")} + soundOf({{0, 100}});
  Events expected = logSwitch + logSwitch;
  if (!GetParam().noMusic) expected = expected + soundOf(kSyncMelody);
  expected = expected + Events{Event::console(""), Event::clock(0), Event::out("")};
  if (!GetParam().noMusic) expected = expected + soundOf(kClosingMelody);
  EXPECT_EQ(shape, expected);
}

INSTANTIATE_TEST_SUITE_P(NoSoundNoMusic, SwitchTable,
                         ::testing::Values(SwitchCase{false, false}, SwitchCase{true, false},
                                           SwitchCase{false, true}, SwitchCase{true, true}));

}  // namespace
