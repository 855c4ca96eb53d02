/*
 * Keeps one table of the preparation's steps and answers from it which steps are taken, which
 * options leave steps out, and how the chain reads as text. An entry points to a member of Steps,
 * and that flag decides whether the step is taken, except for the regenerated wave, which asks
 * Steps itself. The table is constant, and no signal passes through this code.
 */
#include "prep/wave/chain.h"

#include "prep/common/text.h"

namespace prep {

namespace {

// Indexed by the value of Section, so the order must be that of the enum.
constexpr const char* kSectionNames[] = {"recording", "band", "level", "wave"};

// The order is the signal's, and callers walk it front to back. An entry with an option must have
// a flag too, since stepsLeftOut reads the flag wherever it finds an option. An entry with a flag
// but no option, as Wander, goes with the entry that shares its flag.
const ChainStep kChain[] = {
    {Step::Mix, "the channels that carry the tape mixed", Section::Recording, nullptr, nullptr,
     nullptr},
    {Step::DcOffset, "DC offset removed", Section::Recording, &Steps::dc, "no-dc",
     "keep the DC offset and its slow wander"},
    {Step::Resample, "resampled to a half cell of 12 samples", Section::Recording, &Steps::resample,
     "no-resample",
     "keep the sample rate (tarn then needs the N, MIN and GL\n"
     "that the report gives)"},
    {Step::Wander, "slow wander of the middle removed", Section::Band, &Steps::dc, nullptr,
     nullptr},
    {Step::BandLimit, "hiss above the tape's band cut", Section::Band, &Steps::bandLimit,
     "no-band-limit", "keep the hiss above the tape's band"},
    {Step::HighPassUndo, "phase shift of the deck's high-pass undone", Section::Level, &Steps::undo,
     "no-undo", "never undo the phase shift of a deck's high-pass"},
    {Step::Level, "levelled", Section::Level, nullptr, nullptr, nullptr},
    {Step::Envelope, "level followed through dropouts", Section::Level, &Steps::envelope,
     "no-envelope",
     "one gain for the whole recording instead of following its\n"
     "level through dropouts"},
    {Step::Mute, "noise between the files and in quiet stretches muted", Section::Level,
     &Steps::mute, "no-mute", "keep the noise between the files and in quiet stretches"},
    {Step::Polarity, "polarity turned where the tape is inverted", Section::Wave, &Steps::polarity,
     "no-polarity", "keep the polarity as recorded, even where it is inverted"},
    {Step::Quantise, "8-bit samples", Section::Wave, nullptr, nullptr, nullptr},
    {Step::Regenerate, "a file's wave regenerated from its bits where that reads better",
     Section::Wave, &Steps::regenerate, "no-regenerate", "always write the filtered wave"},
};

}  // namespace

bool taken(const ChainStep& step, const Steps& steps) {
  // Who leaves out a step of the filtered wave wants to see that wave.
  if (step.step == Step::Regenerate) return steps.mayRegenerate();
  // The null test must come first: reading through a null member pointer is undefined.
  return step.flag == nullptr || steps.*step.flag;
}

std::span<const ChainStep> chainSteps() { return kChain; }

bool taken(Step step, const Steps& steps) {
  for (const ChainStep& s : kChain)
    if (s.step == step) return taken(s, steps);
  // Reached only for a step that has no entry in the table.
  return false;
}

std::vector<std::string> stepsLeftOut(const Steps& steps) {
  std::vector<std::string> options;
  // Wander has no option of its own, so clearing dc gives --no-dc once, not twice.
  for (const ChainStep& step : kChain)
    if (step.option != nullptr && !(steps.*step.flag))
      options.push_back(std::string("--") + step.option);
  return options;
}

std::string chainListing(const Steps& steps) {
  std::string text;
  for (const ChainStep& step : kChain) {
    text += printed("  %-9s %s", kSectionNames[static_cast<int>(step.section)], step.name);
    if (!taken(step, steps)) {
      // A step that goes with another is left out by that one's option; the regenerated wave
      // by any that leaves out a step of the filtered one.
      std::string options;
      // With dc cleared, DcOffset and Wander both show --no-dc, as they share that flag.
      for (const ChainStep& other : kChain)
        if (other.option != nullptr && !(steps.*other.flag) &&
            (other.flag == step.flag || step.step == Step::Regenerate))
          options += (options.empty() ? "--" : ", --") + std::string(other.option);
      text += ": left out (" + options + ")";
    }
    text += "\n";
  }
  return text;
}

}  // namespace prep
