// Every run parameter in one program-wide record, set from the command line
// (app/command_line.h). State only: every room reads its settings here.
#pragma once

#include <cstdint>
#include <string>

// Each field bears the name of the parameter that sets it. The initial values are those
// the record holds when the program is loaded; `resetSettings` gives every field but
// SYNXRO and BINARY its default again.
struct Settings {
  std::string IN;
  std::string OUT;
  std::int16_t DEBUG = 0;
  std::int16_t PRINT = 1;
  std::int16_t SYNC = 0;
  std::int16_t SYNXRO = 230;
  std::int16_t SKIP = -1;
  std::int16_t BINARY = 0;
  std::int16_t N = 17;
  std::int16_t MIN = 6;
  std::int16_t GL = 5;
  std::int16_t GLOBAL = 2;
  std::int16_t NOMUSIC = 0;
  std::int16_t NOSOUND = 0;
  std::int32_t BEG = -1;
  std::int32_t OFF = 0;
};

extern Settings settings;
