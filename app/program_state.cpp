/*
 * Puts the globals of several modules back to their starting values one by one, so a new global
 * needs its own line here. Both files are closed last.
 */
#include "app/program_state.h"

#include <cstring>

#include "app/command_line.h"
#include "app/run.h"
#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "decoder/decoder_state.h"
#include "decoder/sample_stream.h"
#include "output/assembler_state.h"
#include "output/output_file.h"
#include "output/translation_table.h"
#include "wave/wave_header.h"

void resetProgramState() {
  // Unlike resetSettings, this also returns SYNXRO to 230 and BINARY to 0.
  settings = Settings{};
  warnings.clear();
  startTicks = 0;
  std::memset(chunkId, 0, sizeof chunkId);
  chunkSize = 0;
  candidatePos = 0;
  lastTransition = 0;
  longInterval = false;
  alertsShown = {};
  shiftRegister = 0;
  bitCount = 0;
  byteCount = 0;
  TranslationTable = {};
  lastKey = 0;
  pollCountdown.untilLook = 1;  // how often the poll looks is the program's, not the run's
  pollCountdown.keySeen = false;
  sampleStream.close();
  outputFile.close();
}
