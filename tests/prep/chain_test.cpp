// The steps of the preparation as one list: the options, the help, what is left out and the
// listing of --verbose all come from it.
#include "prep/wave/chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prep/cli/command_line.h"

namespace {

using namespace prep;
using Words = std::vector<std::string>;

TEST(Chain, EachOptionLeavesOutItsStepAndSaysSo) {
  const std::string help = usage();
  for (const ChainStep& step : chainSteps()) {
    if (step.option == nullptr) continue;
    const std::string option = std::string("--") + step.option;
    const ParsedCommandLine parsed = parseCommandLine({option, "tape.wav", "out.wav"});
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << option << parsed.error;
    EXPECT_FALSE(taken(step, parsed.options.steps)) << option;
    EXPECT_EQ(stepsLeftOut(parsed.options.steps), Words{option});
    EXPECT_NE(help.find("\n  " + option + " "), std::string::npos) << option;
  }
}

TEST(Chain, TheListingNamesTheOptionThatLeftAStepOut) {
  const auto listed = [](const Steps& steps) {
    Words lines;
    const std::string text = chainListing(steps);
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      if (text.compare(at, end - at, "left out") != 0 && text.find("left out", at) < end)
        lines.push_back(text.substr(at, end - at));
    return lines;
  };
  EXPECT_TRUE(listed({}).empty());
  // The DC offset goes with its wander; the regenerated wave with any step of the filtered one.
  EXPECT_EQ(listed({.dc = false}),
            (Words{"  recording DC offset removed: left out (--no-dc)",
                   "  band      slow wander of the middle removed: left out (--no-dc)",
                   "  wave      a file's wave regenerated from its bits where that reads better: "
                   "left out (--no-dc)"}));
  EXPECT_EQ(listed({.resample = false}),
            Words{"  recording resampled to a half cell of 12 samples: left out (--no-resample)"});
  EXPECT_EQ(listed({.undo = false, .mute = false}).back(),
            "  wave      a file's wave regenerated from its bits where that reads better: "
            "left out (--no-undo, --no-mute)");
}

}  // namespace
