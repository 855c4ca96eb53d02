/*
 * Turns the words after the program's name into a ParsedCommandLine, and holds the help and
 * version texts. The words are gone through once, left to right: operands are collected, switches
 * are looked up in a table, and options with a value are split at their '='. A request for help or
 * the version, or a wrong word, ends the parse at once. The operands are counted only after the
 * last word. Nothing is printed here: the caller acts on the action field.
 */
#include "prep/command_line.h"

#include <charconv>
#include <string_view>

namespace prep {

// Plain text that nothing ties to the code: the default of 230 is the 0xE6 that Options::sync
// starts with, so the two change together.
const char* const kUsage =
    "Usage: tapeprep [OPTION]... RECORDING OUTPUT.wav\n"
    "Prepares a recording of a KARMINE tape so that tarn reads it: any sound file\n"
    "in, an 8-bit unsigned mono WAV file out, with the tape's half bit cell at 12\n"
    "samples. Reports on standard error what it found: the channels, the half cell,\n"
    "the polarity, the level, DC, noise and clipping, and the files on the tape with\n"
    "the BEG= that starts tarn at each.\n"
    "\n"
    "  --channel=N      take channel N (1 is the first) instead of the one with the\n"
    "                   stronger tape signal, or the sum of those that carry it\n"
    "  --split          also write each file on the tape to a recording of its own:\n"
    "                   OUTPUT-1.wav, OUTPUT-2.wav, ...\n"
    "  --plot=FILE.svg  draw the intervals between extrema and the prepared wave\n"
    "                   around the first sync byte, with the bits the decoder took\n"
    "  --json           write the report to standard output as JSON\n"
    "  --quiet          no report on standard error, only errors\n"
    "  --sync=BYTE      the sync byte ahead of each file, 0 to 255 (default 230)\n"
    "\n"
    "Each step of the preparation can be left out:\n"
    "  --no-dc          keep the DC offset and its slow wander\n"
    "  --no-polarity    keep the polarity as recorded, even where it is inverted\n"
    "  --no-resample    keep the sample rate (tarn then needs the N, MIN and GL\n"
    "                   that the report gives)\n"
    "  --no-band-limit  keep the hiss above the tape's band\n"
    "  --no-envelope    one gain for the whole recording instead of following its\n"
    "                   level through dropouts\n"
    "  --no-undo        never undo the phase shift of a deck's high-pass\n"
    "  --no-mute        keep the noise before the first leader and in quiet stretches\n"
    "\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when the prepared recording is written, 1 when the run failed\n"
    "(the recording is no sound file, is silent or holds no leader, the output\n"
    "cannot be written, no file is found), 2 for a wrong command line.\n"
    "Then: tarn IN=OUTPUT.wav OUT=FILE (BINARY=1 for a binary file, BEG= for a\n"
    "later file).\n";

// Carries its own newline, because std::fputs, which main shows it with, adds none.
const char* const kVersion = "tapeprep 1.0\n";

namespace {

// True only if the whole text is one decimal number from low to high. Empty text, a leading '+' or
// space, and overflow are errors of from_chars; "12x" stops short of the end. A number out of
// range has already been stored in value, so use value only after true.
bool number(std::string_view text, long low, long high, long& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc{} && at == end && value >= low && value <= high;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& words) {
  ParsedCommandLine parsed;
  Options& o = parsed.options;
  std::vector<std::string> names;
  // Returns a copy of parsed, so callers must return it at once.
  const auto fail = [&](const std::string& message) {
    parsed.action = ParsedCommandLine::Action::Fail;
    parsed.error = message;
    return parsed;
  };
  // Each row pairs a switch with the member it sets and the value stored there: the --no- forms
  // store false.
  struct Switch {
    std::string_view name;
    bool Options::*flag;
    bool value;
  };
  static constexpr Switch kSwitches[] = {
      {"--split", &Options::split, true},
      {"--json", &Options::json, true},
      {"--quiet", &Options::quiet, true},
      {"--no-dc", &Options::dc, false},
      {"--no-polarity", &Options::polarity, false},
      {"--no-resample", &Options::resample, false},
      {"--no-band-limit", &Options::bandLimit, false},
      {"--no-envelope", &Options::envelope, false},
      {"--no-undo", &Options::undo, false},
      {"--no-mute", &Options::mute, false},
  };
  bool optionsEnd = false;
  for (const std::string& word : words) {
    const std::string_view w = word;
    // A lone "-" and an empty word count as operands too, and so does every word after "--".
    if (optionsEnd || w == "-" || !w.starts_with("-")) {
      names.push_back(word);
      continue;
    }
    if (w == "--") {
      optionsEnd = true;
      continue;
    }
    // Words behind this one are never looked at: "--help --bogus" shows the help, while "--bogus
    // --help" fails.
    if (w == "--help" || w == "-h") {
      parsed.action = ParsedCommandLine::Action::Help;
      return parsed;
    }
    if (w == "--version") {
      parsed.action = ParsedCommandLine::Action::Version;
      return parsed;
    }
    bool matched = false;
    // Only the exact word matches, so "--json=1" falls through and is refused as unrecognized.
    for (const Switch& s : kSwitches)
      if (w == s.name) o.*s.flag = s.value, matched = true;
    if (matched) continue;
    // Splits at the first '=', so "--plot=a=b.svg" gives the value "a=b.svg".
    const std::size_t equals = w.find('=');
    const std::string_view name = w.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? "" : w.substr(equals + 1);
    long n = 0;
    if (name == "--channel" && equals != std::string_view::npos) {
      if (!number(value, 1, 1024, n)) return fail("invalid channel '" + std::string(value) + "'");
      // Counted from 1 by the user and from 0 inside: --channel=1 stores 0, and -1 stays free for
      // the automatic choice.
      o.channel = static_cast<int>(n - 1);
    } else if (name == "--sync" && equals != std::string_view::npos) {
      if (!number(value, 0, 255, n)) return fail("invalid sync byte '" + std::string(value) + "'");
      o.sync = static_cast<std::uint8_t>(n);
    } else if (name == "--plot" && equals != std::string_view::npos && !value.empty()) {
      // Never empty here, since an empty name means that no plot is wanted.
      o.plot = std::string(value);
    } else {
      return fail("unrecognized option '" + word + "'");
    }
  }
  if (names.size() < 2)
    return fail(names.empty() ? "missing RECORDING and OUTPUT.wav" : "missing OUTPUT.wav");
  if (names.size() > 2) return fail("extra operand '" + names[2] + "'");
  o.recording = names[0];
  o.output = names[1];
  return parsed;
}

}  // namespace prep
