/*
 * Turns command words into fields of the global settings and keeps a list of complaints about
 * words it could not use. A word is split at '=', its name looked up in ParameterTable, and its
 * value written through the member pointer of the row found, so one table drives both parsing and
 * the help screen. Order matters: resetSettings comes first, or it would wipe parsed values, then
 * parseCommandLine, then applySkipDefault, which needs the final BINARY. A bad word only warns; a
 * help word in first place ends the process.
 */
#include "app/command_line.h"

#include <utility>

#include "output/assembler_state.h"
#include "platform/ascii.h"
#include "platform/glyphs.h"
#include "platform/platform.h"

namespace {

// Each of these builders sets one of the row's three member pointers and leaves the other two
// null, so kind must agree with the pointer that is set.
constexpr ParameterRow flag(std::string_view name, std::int16_t Settings::*field,
                            std::string_view description) {
  return {name, ParamKind::Flag, field, nullptr, nullptr, description};
}
constexpr ParameterRow integer(std::string_view name, std::int16_t Settings::*field,
                               std::string_view description) {
  return {name, ParamKind::Int, field, nullptr, nullptr, description};
}
constexpr ParameterRow longInteger(std::string_view name, std::int32_t Settings::*field,
                                   std::string_view description) {
  return {name, ParamKind::Long, nullptr, field, nullptr, description};
}
constexpr ParameterRow text(std::string_view name, std::string Settings::*field,
                            std::string_view description) {
  return {name, ParamKind::Text, nullptr, nullptr, field, description};
}

bool sameName(std::string_view a, std::string_view b) {
  // Equal lengths keep b[i] in range below and stop GL from matching GLOBAL.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (platform::asciiLower(static_cast<unsigned char>(a[i])) !=
        platform::asciiLower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

void warn(std::string line) {
  platform::outLine(line);
  warnings.push_back(std::move(line));
}

// Numbers wrap to their field: 32 bits for Long, the low 16 bits for Flag and Int. Returns
// what the field holds then.
std::int32_t storeNumber(const ParameterRow& row, std::uint32_t number) {
  if (row.kind == ParamKind::Long)
    return settings.*row.longField = static_cast<std::int32_t>(number);
  return settings.*row.shortField = static_cast<std::int16_t>(number);
}

void applyWord(std::string_view word) {
  const std::size_t equals = word.find('=');
  const bool hasValue = equals != std::string_view::npos;
  // Without '=' the count is npos, so the whole word is the name. Only the first '=' splits:
  // IN=a=b gives the value a=b.
  const std::string_view name = word.substr(0, equals);
  const ParameterRow* row = findParameter(name);
  if (row == nullptr) {
    warn("Incorrect parameter: '" + platform::displayName(name) + "', ignoring");
  } else if (row->kind == ParamKind::Text) {
    // OUT= stores an empty string, unlike a bare OUT, which gets the fixed name; runProgram then
    // supplies its own default for an empty OUT and asks for an empty IN.
    settings.*row->textField = hasValue ? word.substr(equals + 1) : "NONAME.XAM";
  } else if (!hasValue) {
    // A bare DEBUG means 1, but a bare N stores 0, not the default 17.
    storeNumber(*row, row->kind == ParamKind::Flag ? 1 : 0);
  } else {
    const ConvertedNumber number = convertNumber(word.substr(equals + 1));
    // Wrapping alone raises no warning: SYNXRO=65766 stores 230 silently, while N=12x stores 12
    // and warns.
    const std::int32_t stored = storeNumber(*row, number.value);
    if (!number.whole)
      warn("Incorrect value: '" + platform::displayName(word) + "', taken as " +
           std::to_string(stored));
  }
}

// A lone ? is often expanded by the shell into a one-letter file name; the other three are
// how a Unix user asks.
bool isHelpWord(std::string_view word) {
  return word == "?" || word == "-h" || word == "--help" || word == "-?";
}

}  // namespace

std::vector<std::string> warnings;

const std::array<ParameterRow, 17> ParameterTable = {{
    text("IN", &Settings::IN, "input file name"),
    text("OUT", &Settings::OUT, "output file name"),
    flag("DEBUG", &Settings::DEBUG, "debug flag"),
    flag("PRINT", &Settings::PRINT, "print flag"),
    flag("SYNC", &Settings::SYNC, "sync flag: 1 - search SYNXRO-byte"),
    integer("SYNXRO", &Settings::SYNXRO, "SYNXRO-byte value (default = 0xE6)"),
    integer("SKIP", &Settings::SKIP, "bytes skipped after SYNXRO-byte"),
    flag("BINARY", &Settings::BINARY, "0 - text mode, 1 - binary mode"),
    integer("N", &Settings::N, "length of BIT in wave file"),
    integer("MIN", &Settings::MIN, "minimal step in file"),
    integer("GL", &Settings::GL, "count of bytes test for extremum"),
    integer("GLOBAL", &Settings::GLOBAL, "value for found global extremum"),
    flag("NOMUSIC", &Settings::NOMUSIC, "no play music at end of file"),
    flag("NOSOUND", &Settings::NOSOUND, "no sounds when works"),
    longInteger("BEG", &Settings::BEG, "starting position in file"),
    longInteger("OFF", &Settings::OFF, "offset in data block for decoding"),
    {"", ParamKind::Flag, nullptr, nullptr, nullptr, ""},
}};

void resetSettings() {
  // Saved around the whole-record assignment, so these two keep the values they held before the
  // call.
  const std::int16_t synxro = settings.SYNXRO;
  const std::int16_t binary = settings.BINARY;
  settings = Settings{};
  settings.SYNXRO = synxro;
  settings.BINARY = binary;
  shiftRegister = 0;
  bitCount = 0;
  byteCount = 0;
}

ConvertedNumber convertNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t firstDigit = i;
  std::uint32_t value = 0;  // unsigned arithmetic: the sum wraps modulo 2^32 by definition
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  // Negation stays unsigned: -5 gives 4294967291, which storeNumber casts back to -5. A lone sign
  // has no digits, so it yields 0 with whole false.
  return {negative ? 0u - value : value, i > firstDigit && i == text.size()};
}

const ParameterRow* findParameter(std::string_view name) {
  for (const ParameterRow& row : ParameterTable) {
    // The end row's field pointers are null, so it must not be returned for an empty name, as in
    // the word =5.
    if (row.name.empty()) break;
    if (sameName(row.name, name)) return &row;
  }
  return nullptr;
}

void parseCommandLine(const std::vector<std::string>& words) {
  warnings.clear();
  if (!words.empty() && isHelpWord(words.front())) {
    showHelp();
    platform::exitProcess(platform::kExitStatus);
  }
  // Later words win: N=10 N=12 leaves 12. A help word after the first place is just an unknown
  // parameter here.
  for (const std::string& word : words) applyWord(word);
}

void repeatWarnings() {
  if (!platform::current().stdoutOnTerminal()) return;
  for (const std::string& line : warnings) platform::outLine(line);
}

void applySkipDefault() {
  // Any negative SKIP counts as unset, even one made by wrapping: SKIP=40000 is stored as -25536
  // and so becomes 4 or 5. An explicit 0 stays.
  if (settings.SKIP < 0) settings.SKIP = settings.BINARY != 0 ? 4 : 5;
}

void showHelp() {
  platform::current().clearScreen();
  platform::outLine(
      "Kelvox v1.0 - recovers KARMINE (R) files from sound recordings of their tapes");
  platform::outLine("Using: tarn name1=value1 name2=value2 ...");
  platform::outLine("       where");
  platform::outLine("            name  - name of parameter");
  platform::outLine("            value - value of parameter");
  platform::outLine("Avilable parameters:");
  for (const ParameterRow& row : ParameterTable) {
    if (row.name.empty()) break;
    platform::outPrintf("  %-8.*s - %.*s", static_cast<int>(row.name.size()), row.name.data(),
                        static_cast<int>(row.description.size()), row.description.data());
    platform::outLineEnd();
  }
  platform::outLine("Names are matched without regard to case; numbers are decimal.");
}
