// The settings from the command line: their defaults, the parameter table that the words
// are looked up in, the SKIP default rule and the help screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings.h"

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

// Every field but SYNXRO and BINARY to its default, and the byte assembler's registers to 0.
void resetSettings();
// Applies the words typed after the program's name; ?, -h, --help or -? as the first word
// shows the help screen and ends the process.
void parseCommandLine(const std::vector<std::string>& words);
// The lines that parseCommandLine wrote, in their order: one for each word that named no
// parameter and for each value that was no whole number.
extern std::vector<std::string> warnings;
// Writes the warnings once more where clearing the screen has wiped them: when standard
// output is the terminal. Elsewhere they still stand where they were written.
void repeatWarnings();
// The first row whose name equals `name` with ASCII letters taken without regard to case.
const ParameterRow* findParameter(std::string_view name);
void showHelp();
// A negative SKIP becomes the mode's number of header bytes: 4 in binary mode, 5 in text mode.
void applySkipDefault();

struct ConvertedNumber {
  std::uint32_t value;
  bool whole;  // there were digits, and nothing follows them
};
// Decimal digits after optional white space and sign, modulo 2^32; no digits give 0.
ConvertedNumber convertNumber(std::string_view text);
