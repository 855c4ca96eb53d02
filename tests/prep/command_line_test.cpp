/*
 * Checks how a list of words becomes either a set of options or a usage error, by handing each
 * list to parseCommandLine and comparing the result. The lists start at the first argument,
 * without the program's name. The action is looked at first: options are compared only after Run,
 * the error text only after Fail. No test creates the files it names, so parsing has to succeed
 * without them. The tests share no state and can run in any order.
 */
#include "prep/cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using prep::ParsedCommandLine;
using Action = ParsedCommandLine::Action;

// Options stand on both sides of the recording's name, and values come both ways, joined as in
// --channel=2 and as the next word as in --jobs 3. The output comes from --output, so tape.flac is
// the only free name.
TEST(TapeprepCommandLine, NamesAndOptions) {
  const ParsedCommandLine parsed =
      prep::parseCommandLine({"--channel=2",   "--split",         "--json",
                              "tape.flac",     "--plot=why.svg",  "--output=out.wav",
                              "--sync=90",     "--no-dc",         "--no-polarity",
                              "--no-resample", "--no-band-limit", "--no-envelope",
                              "--no-undo",     "--no-mute",       "--quiet",
                              "--no-regen",    "--jobs",          "3",
                              "--ext",         "files",           "--text"});
  // Stops here on failure, since the checks below mean something only for a line that parsed; the
  // parser's own message says why it did not.
  ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
  const prep::Options& o = parsed.options;
  EXPECT_EQ(o.recording, "tape.flac");
  EXPECT_EQ(o.output, "out.wav");
  // Channels count from 1 on the command line and from 0 in the options, so --channel=2 is stored
  // as 1.
  EXPECT_EQ(o.channel, 1);
  EXPECT_EQ(o.sync, 90);
  EXPECT_EQ(o.plot, "why.svg");
  EXPECT_TRUE(o.split && o.json && o.quiet && o.text);
  EXPECT_EQ(o.jobs, 3);
  EXPECT_EQ(o.extract, "files");
  const prep::Steps& s = o.steps;
  // The steps are joined with "or", so a single one left on fails the check, though the failure
  // does not say which.
  EXPECT_FALSE(s.dc || s.polarity || s.resample || s.bandLimit || s.envelope || s.undo || s.mute ||
               s.regenerate);
}

TEST(TapeprepCommandLine, DefaultsRunEveryStep) {
  // A lone dash is a name, not an option, so it is taken as the recording even ahead of the --
  // that ends the options.
  const ParsedCommandLine parsed = prep::parseCommandLine({"-", "--", "-out.wav"});
  ASSERT_EQ(parsed.action, Action::Run);
  const prep::Options& o = parsed.options;
  EXPECT_EQ(o.recording, "-");
  EXPECT_EQ(o.output, "-out.wav");  // after --, a name may begin with a dash
  // No channel was chosen. 0 could not say so, because it stands for the first channel.
  EXPECT_EQ(o.channel, -1);
  EXPECT_EQ(o.sync, 0xE6);
  EXPECT_TRUE(prep::stepsLeftOut(o.steps).empty());
  EXPECT_FALSE(o.split || o.json || o.quiet);
}

// The words of one faulty command line and the full error text expected for them.
struct Wrong {
  std::vector<std::string> words;
  std::string error;
};

TEST(TapeprepCommandLine, WrongWordsAreUsageErrors) {
  // Rows supply whatever else the command needs, so that the fault under test is the one reported:
  // --place=0 comes with a --plot, for without it the complaint could be about the missing plot.
  // --plot itself stands last in its row, with no word behind it to serve as its argument.
  const Wrong cases[] = {
      {{}, "missing RECORDING and OUTPUT.wav"},
      {{"tape.wav"}, "missing OUTPUT.wav (or --extract=DIR)"},
      {{"--extract=d"}, "missing RECORDING"},
      {{"a.wav", "b.wav", "--plot"}, "option '--plot' requires an argument"},
      {{"--s", "a.wav", "b.wav"}, "option '--s' is ambiguous; possibilities: '--split' '--sync'"},
      {{"-x", "a.wav", "b.wav"}, "invalid option -- 'x'"},
      {{"--jobs=0", "a.wav", "b.wav"}, "invalid number of jobs '0'"},
      {{"--split", "a.wav", "-"},
       "--split names its recordings after OUTPUT.wav, which must be a file"},
      {{"--json", "a.wav", "-"},
       "only one of OUTPUT.wav, --plot, --labels and --json can go to standard output"},
      {{"--labels=-", "a.wav", "-"},
       "only one of OUTPUT.wav, --plot, --labels and --json can go to standard output"},
      {{"a.wav", "b.wav", "c.wav"}, "extra operand 'c.wav'"},
      {{"--frobnicate", "a.wav", "b.wav"}, "unrecognized option '--frobnicate'"},
      {{"--channel=0", "a.wav", "b.wav"}, "invalid channel '0'"},
      {{"--channel=two", "a.wav", "b.wav"}, "invalid channel 'two'"},
      {{"--sync=256", "a.wav", "b.wav"}, "invalid sync byte '256'"},
      {{"--plot=", "a.wav", "b.wav"}, "option '--plot' requires a name"},
      {{"--split=1", "a.wav", "b.wav"}, "option '--split' doesn't allow an argument"},
      {{"--extract=-", "a.wav"}, "--extract names a folder for the files: '-' cannot be one"},
      // No recording is taken for an output: with --extract every name is a recording.
      {{"--extract=d", "--split", "--output=p.wav", "a.wav", "b.wav"},
       "--split is for one recording: takes of a tape are merged"},
      {{"--extract=d", "-", "b.wav", "-"}, "standard input can be read for one take only"},
      {{"--output=p.wav", "a.wav", "b.wav"}, "two prepared recordings: --output=p.wav and 'b.wav'"},
      {{"--output=p.wav"}, "missing RECORDING"},
      {{"a.wav", ""}, "a name cannot be empty"},
      {{"--extract=d", ""}, "a name cannot be empty"},
      {{"--text", "--binary", "a.wav", "b.wav"}, "--text and --binary cannot both be given"},
      {{"--place=2", "a.wav", "b.wav"}, "--place chooses what --plot draws: give --plot too"},
      {{"--place=0", "--plot=p.svg", "a.wav", "b.wav"}, "invalid place '0'"},
  };
  for (const Wrong& c : cases) {
    const ParsedCommandLine parsed = prep::parseCommandLine(c.words);
    EXPECT_EQ(parsed.action, Action::Fail);
    // The whole text is compared, so rewording a message in the parser means changing its row
    // here.
    EXPECT_EQ(parsed.error, c.error);
  }
}

// Without --extract or --output the second name is the output. Either option changes that, and
// then the names are recordings, the first of which is also kept as the recording.
TEST(TapeprepCommandLine, ThePreparedRecordingIsNamedAsTheCommandAsksForIt) {
  const struct {
    std::vector<std::string> words;
    std::string recording, output;
    // Stays empty for a single recording: takes are listed only from two names on, and then
    // include the first.
    std::vector<std::string> takes = {};
  } cases[] = {
      {{"a.wav", "p.wav"}, "a.wav", "p.wav"},
      {{"--output=p.wav", "a.wav"}, "a.wav", "p.wav"},
      {{"--extract=d", "a.wav"}, "a.wav", ""},
      {{"--extract=d", "--output=p.wav", "a.wav"}, "a.wav", "p.wav"},
      // Takes of one tape: none of them is the prepared recording.
      {{"--extract=d", "a.wav", "b.wav", "c.wav"}, "a.wav", "", {"a.wav", "b.wav", "c.wav"}},
      {{"--extract=d", "--output=p.wav", "a.wav", "b.wav"}, "a.wav", "p.wav", {"a.wav", "b.wav"}},
      {{"--extract=d", "--plot=w.svg", "--place=2", "a.wav", "b.wav"},
       "a.wav",
       "",
       {"a.wav", "b.wav"}},
  };
  for (const auto& c : cases) {
    const ParsedCommandLine parsed = prep::parseCommandLine(c.words);
    // Ends the whole test, so rows behind a failing one are not tried.
    ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
    EXPECT_EQ(parsed.options.recording, c.recording);
    EXPECT_EQ(parsed.options.output, c.output);
    EXPECT_EQ(parsed.options.takes, c.takes);
  }
}

TEST(TapeprepCommandLine, HelpAndVersionWinOverEverythingElse) {
  // An unknown option ahead of --help still fails. The next line differs: a.wav alone lacks an
  // output, yet help is given instead of that error.
  EXPECT_EQ(prep::parseCommandLine({"--bogus", "--help"}).action, Action::Fail);
  EXPECT_EQ(prep::parseCommandLine({"a.wav", "--help"}).action, Action::Help);
  EXPECT_EQ(prep::parseCommandLine({"-h"}).action, Action::Help);
  EXPECT_EQ(prep::parseCommandLine({"--version", "x"}).action, Action::Version);
}

}  // namespace
