// Shifts the decoded bits into bytes: finds the sync byte, drops the header bytes behind
// it, translates, writes the output file and the decoding log.
#pragma once

#include <cstdint>

#include "output/assembler_state.h"

// Takes one bit, 0 or 1. SYNC serves as the in-sync flag, SKIP as the countdown of bytes
// still to be dropped.
void pushBit(std::int16_t bit);
