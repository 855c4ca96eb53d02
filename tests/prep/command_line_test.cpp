#include "prep/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using prep::ParsedCommandLine;
using Action = ParsedCommandLine::Action;

TEST(TapeprepCommandLine, NamesAndOptions) {
  const ParsedCommandLine parsed = prep::parseCommandLine(
      {"--channel=2", "--split", "--json", "tape.flac", "--plot=why.svg", "out.wav", "--sync=90",
       "--no-dc", "--no-polarity", "--no-resample", "--no-band-limit", "--no-envelope", "--no-undo",
       "--no-mute", "--quiet"});
  ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
  const prep::Options& o = parsed.options;
  EXPECT_EQ(o.recording, "tape.flac");
  EXPECT_EQ(o.output, "out.wav");
  EXPECT_EQ(o.channel, 1);
  EXPECT_EQ(o.sync, 90);
  EXPECT_EQ(o.plot, "why.svg");
  EXPECT_TRUE(o.split && o.json && o.quiet);
  EXPECT_FALSE(o.dc || o.polarity || o.resample || o.bandLimit || o.envelope || o.undo || o.mute);
}

TEST(TapeprepCommandLine, DefaultsRunEveryStep) {
  const ParsedCommandLine parsed = prep::parseCommandLine({"-", "--", "-out.wav"});
  ASSERT_EQ(parsed.action, Action::Run);
  const prep::Options& o = parsed.options;
  EXPECT_EQ(o.recording, "-");
  EXPECT_EQ(o.output, "-out.wav");  // after --, a name may begin with a dash
  EXPECT_EQ(o.channel, -1);
  EXPECT_EQ(o.sync, 0xE6);
  EXPECT_TRUE(o.dc && o.polarity && o.resample && o.bandLimit && o.envelope && o.undo && o.mute);
  EXPECT_FALSE(o.split || o.json || o.quiet);
}

struct Wrong {
  std::vector<std::string> words;
  std::string error;
};

TEST(TapeprepCommandLine, WrongWordsAreUsageErrors) {
  const Wrong cases[] = {
      {{}, "missing RECORDING and OUTPUT.wav"},
      {{"tape.wav"}, "missing OUTPUT.wav"},
      {{"a.wav", "b.wav", "c.wav"}, "extra operand 'c.wav'"},
      {{"--frobnicate", "a.wav", "b.wav"}, "unrecognized option '--frobnicate'"},
      {{"--channel=0", "a.wav", "b.wav"}, "invalid channel '0'"},
      {{"--channel=two", "a.wav", "b.wav"}, "invalid channel 'two'"},
      {{"--sync=256", "a.wav", "b.wav"}, "invalid sync byte '256'"},
      {{"--plot=", "a.wav", "b.wav"}, "unrecognized option '--plot='"},
      {{"--split=1", "a.wav", "b.wav"}, "unrecognized option '--split=1'"},
  };
  for (const Wrong& c : cases) {
    const ParsedCommandLine parsed = prep::parseCommandLine(c.words);
    EXPECT_EQ(parsed.action, Action::Fail);
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(TapeprepCommandLine, HelpAndVersionWinOverEverythingElse) {
  EXPECT_EQ(prep::parseCommandLine({"--bogus", "--help"}).action, Action::Fail);
  EXPECT_EQ(prep::parseCommandLine({"a.wav", "--help"}).action, Action::Help);
  EXPECT_EQ(prep::parseCommandLine({"-h"}).action, Action::Help);
  EXPECT_EQ(prep::parseCommandLine({"--version", "x"}).action, Action::Version);
}

}  // namespace
