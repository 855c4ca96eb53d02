// Walks the RIFF/WAVE chunks of the input, shows them, and sets BEG to the first sample.
#pragma once

void readWaveHeader();
