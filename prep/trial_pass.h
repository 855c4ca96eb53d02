// One pass over the recording that tries several settings at once: the cores make the pieces
// of every wave, and the decoder and the demodulator read them in order as they come. Nothing
// is kept of the waves but what was read.
#pragma once

#include <span>
#include <vector>

#include "prep/acquisition.h"
#include "prep/pipeline.h"
#include "prep/progress.h"
#include "prep/setting_search.h"

namespace prep {

std::vector<Trial> trySettings(const Pipeline& pipeline, std::span<const Setting> settings,
                               TapeKind kind, int threads, Progress& progress);

}  // namespace prep
