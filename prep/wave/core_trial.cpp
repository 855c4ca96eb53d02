/*
 * Swaps the core's program-wide settings and translation table for those of a trial, and puts the
 * saved copies back when the trial object dies.
 */
#include "prep/wave/core_trial.h"

#include "app/command_line.h"
#include "app/program_state.h"
#include "output/translation_table.h"
#include "platform/platform.h"
#include "prep/wave/silent_platform.h"

namespace prep {

CoreTrial::CoreTrial(const Settings& trial) : settings_(settings), table_(TranslationTable) {
  static SilentPlatform silent;
  platform::install(silent);
  resetProgramState();
  settings = trial;
}

CoreTrial::~CoreTrial() {
  resetProgramState();
  settings = settings_;
  TranslationTable = table_;
}

CoreWriting coreWriting(bool text) {
  Settings trial;
  trial.BINARY = text ? 0 : 1;
  const CoreTrial core(trial);
  applySkipDefault();
  buildTranslationTable();
  // The result is copied before the destructor of core puts the old settings and table back.
  return {settings.SKIP, TranslationTable};
}

}  // namespace prep
