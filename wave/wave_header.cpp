#include "wave/wave_header.h"

#include "app/settings.h"
#include "decoder/position.h"
#include "decoder/sample_stream.h"

// Until the chunk walk exists, decoding starts at the input's current offset plus OFF.
void readWaveHeader() { settings.BEG = wrappingAdd(sampleStream.tell(), settings.OFF); }
