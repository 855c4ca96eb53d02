// The start of a run, in its fixed order, and the end of every decoding run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The tick counter when decoding started.
extern std::int32_t startTicks;

// The entry routine: settings, header, files, console window, header walk, run clock,
// then the decoder, until the run ends (platform/run_end.h) and finishRun() answers it.
// Never returns: every path ends the process with status 255.
[[noreturn]] void runProgram(const std::vector<std::string>& words);

// The answer to the end of a decoding run: writes the summary, plays the closing melody,
// closes both files and ends the process.
[[noreturn]] void finishRun();

// Elapsed seconds in fixed notation with six decimals, trailing zeros and point removed.
std::string formatElapsed(std::int32_t ticks);
