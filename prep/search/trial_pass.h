// One pass over the recording that tries several settings at once: the cores make the pieces
// of every wave, and the decoder and the demodulator read them in order as they come. Nothing
// is kept of the waves but what was read.
#pragma once

#include <span>
#include <vector>

#include "prep/common/progress.h"
#include "prep/demodulator/acquisition.h"
#include "prep/search/setting_search.h"
#include "prep/wave/pipeline.h"

namespace prep {

std::vector<Trial> trySettings(const Pipeline& pipeline, std::span<const Setting> settings,
                               TapeKind kind, int threads, Progress& progress);

}  // namespace prep
