// Every run parameter in one program-wide record, set from the command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// File names longer than this are refused when the file is opened, never cut.
inline constexpr std::size_t kMaxNameLength = 255;

enum class ParamKind { Flag, Int, Long, Text };

struct ParameterRow {
  std::string_view name;  // empty in the row that ends the table
  ParamKind kind;
  std::int16_t Settings::*shortField;
  std::int32_t Settings::*longField;
  std::string Settings::*textField;
  std::string_view description;
};

extern const std::array<ParameterRow, 17> ParameterTable;

void resetSettings();
// Applies the words typed after the program's name; "?" as the first word shows the help
// screen and ends the process.
void parseCommandLine(const std::vector<std::string>& words);
// The first row whose name equals `name` with ASCII letters taken without regard to case.
const ParameterRow* findParameter(std::string_view name);
void showHelp();
// A negative SKIP becomes the mode's number of header bytes: 4 in binary mode, 5 in text mode.
void applySkipDefault();

// Decimal digits after optional white space and sign, modulo 2^32; no digits give 0.
std::uint32_t convertNumber(std::string_view text);
