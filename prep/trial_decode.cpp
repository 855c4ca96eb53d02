#include "prep/trial_decode.h"

#include "app/program_state.h"
#include "app/settings.h"
#include "decoder/bit_recovery.h"
#include "decoder/extremum_search.h"
#include "decoder/sample_stream.h"
#include "output/byte_assembler.h"
#include "output/translation_table.h"
#include "platform/platform.h"
#include "platform/run_end.h"
#include "prep/silent_platform.h"

namespace prep {

namespace {

// Longer than this many half cells without a turn, the wave has stopped.
constexpr double kGapHalfCells = 4.0;
// An interval this close to N (17 samples, about 1.45 half cells) is told short or long
// by a hair: a little more noise and it is read the other way.
constexpr double kDoubtFrom = 1.25, kDoubtTo = 1.7;

}  // namespace

void decodeBits(const std::string& path, std::int32_t begin, double halfCell,
                const std::function<void(const DecodedBit&)>& sink) {
  static SilentPlatform silent;
  platform::install(silent);
  resetProgramState();
  settings.PRINT = 0;
  settings.NOMUSIC = 1;
  settings.NOSOUND = 1;
  settings.BINARY = 1;
  settings.BEG = begin;
  buildTranslationTable();
  const auto gap = static_cast<std::int32_t>(kGapHalfCells * halfCell);
  const double doubtFrom = kDoubtFrom * halfCell, doubtTo = kDoubtTo * halfCell;
  if (sampleStream.open(path)) {
    try {
      findFirstExtremum();
      BitState state = BitState::WaitZero;
      bool afterGap = true, doubtful = false;
      for (;;) {
        const std::int32_t before = lastTransition;
        const bool waiting = state == BitState::WaitZero || state == BitState::WaitOne;
        const BitState next = stepBitRecovery(state);
        // The assembler is kept hunting for the sync byte: it never writes a byte, so the
        // decoder never stops to alert anyone.
        settings.SYNC = 0;
        const std::int32_t interval = lastTransition - before;
        if (interval > gap) afterGap = true;
        if (interval >= doubtFrom && interval <= doubtTo) doubtful = true;
        // Entering AfterZero the decoder has taken a 0, entering AfterOne a 1.
        if (next == BitState::AfterZero || next == BitState::AfterOne) {
          sink({candidatePos, static_cast<std::uint8_t>(next == BitState::AfterOne),
                waiting && longInterval, afterGap, doubtful});
          afterGap = doubtful = false;
        }
        state = next;
      }
    } catch (const platform::RunEnd&) {
      // the end of the recording
    }
  }
  resetProgramState();
}

}  // namespace prep
