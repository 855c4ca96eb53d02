#include "console/sound.h"

#include <gtest/gtest.h>

#include "app/settings.h"
#include "support/program_test.h"
#include "tools/tape_frame.h"
#include "tools/tape_signal.h"
#include "tools/wave_file.h"

namespace {

using Tones = std::vector<std::pair<unsigned, unsigned>>;

const Tones kSyncMelody = {{0, 200},   {400, 100}, {480, 100}, {560, 100}, {560, 100},
                           {400, 100}, {500, 100}, {560, 100}, {350, 100}, {600, 100},
                           {460, 100}, {570, 100}, {700, 100}, {500, 200}};
const Tones kClosingMelody = {{0, 200},    {1000, 100}, {900, 100},  {800, 100}, {1000, 100},
                              {2000, 100}, {800, 100},  {2000, 100}, {800, 100}, {1000, 100},
                              {900, 100},  {800, 100},  {1000, 100}, {2000, 100}};

Tones operator+(Tones a, const Tones& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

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
  EXPECT_EQ(io->toneList(), kSyncMelody);
  EXPECT_EQ(lengthOf(kSyncMelody), 1600u);
  io->sounds.clear();
  playMelody(closingMelody);
  EXPECT_EQ(io->toneList(), kClosingMelody);
  EXPECT_EQ(lengthOf(kClosingMelody), 1500u);
}

TEST_F(SoundTest, RepeatedNotesStopAndRestartTheSpeaker) {
  playMelody(syncMelody);
  using platform::SoundEvent;
  // Notes 4 and 5 are both 560 Hz: the speaker stops between them.
  const std::vector<SoundEvent> expected = {
      {SoundEvent::Kind::ToneStart, 560}, {SoundEvent::Kind::Wait, 100},
      {SoundEvent::Kind::ToneStop, 0},    {SoundEvent::Kind::ToneStart, 560},
      {SoundEvent::Kind::Wait, 100},      {SoundEvent::Kind::ToneStop, 0}};
  ASSERT_GE(io->sounds.size(), 1 + 3 * 5u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(io->sounds[1 + 3 * 2 + i].kind, expected[i].kind) << i;
    EXPECT_EQ(io->sounds[1 + 3 * 2 + i].value, expected[i].value) << i;
  }
  EXPECT_FALSE(io->speakerOn);
}

TEST_F(SoundTest, CueIsSilentAndInstantUnderNoSoundTheAlertIsNot) {
  settings.NOSOUND = 1;
  cueTone(2000, 200);
  EXPECT_TRUE(io->sounds.empty());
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

  const Tones cues = GetParam().noSound ? Tones{} : Tones{{2000, 200}, {512, 512}};
  Tones expected = cues + Tones{{0, 100}} + cues + Tones{{0, 100}};  // the switch waits remain
  if (!GetParam().noMusic) expected = expected + kSyncMelody + kClosingMelody;
  EXPECT_EQ(io->toneList(), expected);
}

INSTANTIATE_TEST_SUITE_P(NoSoundNoMusic, SwitchTable,
                         ::testing::Values(SwitchCase{false, false}, SwitchCase{true, false},
                                           SwitchCase{false, true}, SwitchCase{true, true}));

}  // namespace
