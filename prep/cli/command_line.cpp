/*
 * Turns the words after the program name into Options, an action or an error text. One table of
 * rows, the fixed options plus one for each chain step that can be left out, feeds both
 * getopt_long and the lookup of the codes it returns, so a row's position is its identity. Options
 * go through apply, refused words through refusal, and the names that remain through takeNames,
 * which also checks the options against each other. Each returns an empty text for success, and
 * the first error ends the parse. getopt's state is global, so two threads must not parse at once.
 */
#include "prep/cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <variant>

namespace prep {

namespace {

// Written by hand beside kFixedRows: a new fixed option needs its lines here too, while those of
// the chain steps are generated by usage() after the last line.
const char* const kUsageHead =
    "Usage: tapeprep [OPTION]... RECORDING OUTPUT.wav\n"
    "  or:  tapeprep [OPTION]... --extract=DIR RECORDING...\n"
    "Gets the files back from a recording of a KARMINE tape (any sound file), and\n"
    "prepares the recording so that tarn reads it: OUTPUT.wav is 8-bit mono with the\n"
    "tape's half bit cell at 12 samples. The report on standard error calls each file\n"
    "clean or suspect, and says which bytes of a suspect file to doubt.\n"
    "A RECORDING of - is standard input, an OUTPUT.wav of - standard output. With\n"
    "--extract, several RECORDINGs are takes of one tape, merged bit by bit.\n"
    "\n"
    "  --extract=DIR    write the files on the tape into DIR: a text as 01.txt, as\n"
    "                   tarn's text mode writes it, any other file as 01.bin\n"
    "                   (001.bin, ... past 99 files). No other run may write into\n"
    "                   DIR meanwhile; a symbolic link there at one of these names\n"
    "                   is replaced, never followed. Files of that kind that were\n"
    "                   there before are named in a warning. With --extract, a\n"
    "                   RECORDING is never written to: the prepared recording goes\n"
    "                   only where --output says\n"
    "  --output=FILE    write the prepared recording to FILE (the OUTPUT.wav above)\n"
    "  --text           write every file as a text (NN.txt)\n"
    "  --binary         write every file byte for byte (NN.bin)\n"
    "  --split          also write each file on the tape to a recording of its own,\n"
    "                   for tarn to decode: OUTPUT-1.wav, OUTPUT-2.wav, ...\n"
    "  --plot=FILE.svg  draw the intervals between extrema, the files along the tape\n"
    "                   and the wave at the first place in doubt, of each take\n"
    "  --place=N        with --plot, draw the report's place N instead\n"
    "  --labels=FILE    the files and the places in doubt as a label track for a\n"
    "                   sound editor: a line each, start and end in seconds, a tab\n"
    "                   between them and before the label (\"file 2: bytes 131-134\n"
    "                   weak signal\")\n"
    "  --json           write the report to standard output as JSON\n"
    "  --quiet          no report on standard error, only errors and warnings\n"
    "  --channel=N      take channel N (1 is the first) instead of the one with the\n"
    "                   stronger tape signal, or the sum of those that carry it\n"
    "  --sync=BYTE      the sync byte ahead of each file, 0 to 255 (default 230)\n"
    "  --jobs=N         work on N cores at once (default: all the process may use)\n"
    "  --verbose        list the steps of the preparation before the report\n"
    "\n"
    "Each file is written as the recorded wave, filtered, or as a wave regenerated\n"
    "from its bits, whichever reads better. Steps can be left out, in the order the\n"
    "signal passes them; but for --no-resample, each also keeps the filtered wave:\n";

const char* const kUsageTail =
    "\n"
    "  --help           show this help and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when every file is clean; 3 when everything is written but a file\n"
    "is suspect, or tape signal was found that is in no file; 1 when the run failed\n"
    "(the recording is no sound file, is silent or holds no leader, an output cannot\n"
    "be written, no file is found); 2 for a wrong command line.\n";

}  // namespace

std::string usage() {
  std::string text = kUsageHead;
  for (const ChainStep& step : chainSteps()) {
    if (step.option == nullptr) continue;
    std::string_view what = step.without;
    // Descriptions start at column 19, as in the fixed text. The first line carries the option,
    // the later ones only blanks. The resize would also cut, so an option name must stay within 14
    // characters to keep a blank after it.
    for (std::string line = "  --" + std::string(step.option); !what.empty(); line.assign(2, ' ')) {
      const std::size_t end = std::min(what.find('\n'), what.size());
      line.resize(19, ' ');
      text.append(line).append(what.substr(0, end)).append("\n");
      // The last line has no newline to skip: end is then the whole length, and end + 1 would run
      // past the view.
      what.remove_prefix(std::min(end + 1, what.size()));
    }
  }
  return text + kUsageTail;
}

const char* const kVersion = "tapeprep " TARN_VERSION "\n";

namespace {

using Action = ParsedCommandLine::Action;

// Both bounds are inclusive and checked before `set` is called, so it can narrow or shift the
// number without a test of its own: channel 1 is stored as 0, and a sync byte fits its eight bits.
struct Number {
  const char* what;  // for the message
  int low, high;
  void (*set)(Options&, int);
};

// The alternative held in `kind` decides both whether getopt_long demands a value and what apply
// does with it.
struct Row {
  const char* name;
  std::variant<Action, bool Options::*, bool Steps::*, std::string Options::*, Number> kind;
  bool takesValue() const {
    return std::holds_alternative<std::string Options::*>(kind) ||
           std::holds_alternative<Number>(kind);
  }
};

const Row kFixedRows[] = {
    {"extract", &Options::extract},
    {"output", &Options::output},
    {"text", &Options::text},
    {"binary", &Options::binary},
    {"split", &Options::split},
    {"plot", &Options::plot},
    {"labels", &Options::labels},
    {"place", Number{"place", 1, 1 << 30, [](Options& o, int n) { o.place = n; }}},
    {"json", &Options::json},
    {"quiet", &Options::quiet},
    {"channel", Number{"channel", 1, 1024, [](Options& o, int n) { o.channel = n - 1; }}},
    {"sync",
     Number{"sync byte", 0, 255, [](Options& o, int n) { o.sync = static_cast<std::uint8_t>(n); }}},
    {"jobs", Number{"number of jobs", 1, 1 << 20, [](Options& o, int n) { o.jobs = n; }}},
    {"verbose", &Options::verbose},
    {"help", Action::Help},
    {"version", Action::Version},
};

// The options, and one for each step of the chain that can be left out.
const std::vector<Row> kRows = [] {
  // Runs during static initialization, so chainSteps() must already work then. The rows keep the
  // steps' name pointers, which have to stay valid for the whole run.
  std::vector<Row> rows(std::begin(kFixedRows), std::end(kFixedRows));
  for (const ChainStep& step : chainSteps())
    if (step.option != nullptr) rows.push_back({step.option, step.flag});
  return rows;
}();
// Each row has a code of its own, beyond every character.
constexpr int kFirstCode = 256;

std::string spelled(int code) { return std::string("'--") + kRows[code - kFirstCode].name + "'"; }

// What is wrong with the value, or nothing.
std::string apply(int code, std::string_view value, ParsedCommandLine& parsed) {
  // The variant holds one alternative, so just one of the tests below matches. A repeated option
  // overwrites its earlier value.
  const auto& kind = kRows[code - kFirstCode].kind;
  Options& o = parsed.options;
  if (const auto* action = std::get_if<Action>(&kind)) parsed.action = *action;
  // Reads as o.*(*flag): get_if gives a pointer to the member pointer.
  if (const auto* flag = std::get_if<bool Options::*>(&kind)) o.** flag = true;
  // These options leave a step out, so giving one clears its flag.
  if (const auto* step = std::get_if<bool Steps::*>(&kind)) o.steps.** step = false;
  if (const auto* name = std::get_if<std::string Options::*>(&kind)) {
    // "--output=" satisfies getopt_long with an empty value. Let through, it would look to
    // takeNames like an option never given.
    if (value.empty()) return "option " + spelled(code) + " requires a name";
    o.** name = value;
  }
  if (const auto* number = std::get_if<Number>(&kind)) {
    int n = 0;
    // from_chars skips no blanks and stops at the first character that is no digit: "12x" gives 12
    // with `end` at the x, hence the comparison with the end of the value. An empty or overflowing
    // value sets `error`.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc{} || end != value.data() + value.size() || n < number->low ||
        n > number->high)
      return std::string("invalid ") + number->what + " '" + std::string(value) + "'";
    number->set(o, n);
  }
  return {};
}

// Why getopt_long refused `word`. Its own messages would show the word's control characters.
std::string refusal(int code, const std::string& word) {
  if (code == ':') return "option " + spelled(optopt) + " requires an argument";
  // For a known long option optopt holds its row code, for an unknown short one its character, and
  // for an unknown or ambiguous long one 0.
  if (optopt >= kFirstCode) return "option " + spelled(optopt) + " doesn't allow an argument";
  if (optopt != 0) return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
  // The name without dashes or value: "--s=1" gives "s". Without a '=' the count is huge and
  // substr stops at the end of the word.
  const std::string typed = word.substr(2, word.find('=') - 2);
  std::string meant;
  // getopt_long reports unknown and ambiguous names alike; the rows that start with the typed text
  // tell them apart. "s" fits at least split and sync.
  for (const Row& row : kRows)
    if (std::string_view(row.name).starts_with(typed))
      meant.append(" '--").append(row.name).append("'");
  if (meant.empty()) return "unrecognized option '" + word + "'";
  return "option '--" + typed + "' is ambiguous; possibilities:" + meant;
}

// The count of names is settled first, so names[0] exists by the time it is read. Later checks
// rely on the output name already being in place, whichever way it was given.
std::string takeNames(const std::vector<std::string>& names, Options& o) {
  if (o.extract == "-") return "--extract names a folder for the files: '-' cannot be one";
  const bool outputGiven = !o.output.empty();
  if (!o.extract.empty()) {
    // Every name is a recording of the tape: none of them is ever written to.
    if (names.empty()) return "missing RECORDING";
    if (names.size() > 1) {
      if (o.split) return "--split is for one recording: takes of a tape are merged";
      if (std::count(names.begin(), names.end(), "-") > 1)
        return "standard input can be read for one take only";
      // Filled only for two or more recordings; a single one goes into `recording` alone.
      o.takes = names;
    }
  } else if (names.empty()) {
    return outputGiven ? "missing RECORDING" : "missing RECORDING and OUTPUT.wav";
  } else if (names.size() == 1 && !outputGiven) {
    return "missing OUTPUT.wav (or --extract=DIR)";
  } else if (names.size() == 2 && outputGiven) {
    return "two prepared recordings: --output=" + o.output + " and '" + names[1] + "'";
  } else if (names.size() > 2) {
    return "extra operand '" + names[2] + "'";
  }
  if (std::find(names.begin(), names.end(), "") != names.end()) return "a name cannot be empty";
  o.recording = names[0];
  // With --extract the second of two names is a take, and the filled `takes` keeps it from
  // becoming the output.
  if (names.size() == 2 && o.takes.empty()) o.output = names[1];
  if (o.text && o.binary) return "--text and --binary cannot both be given";
  // The option accepts nothing below 1, so a place that was given is above 0.
  if (o.place > 0 && o.plot.empty()) return "--place chooses what --plot draws: give --plot too";
  if (o.split && (o.output.empty() || o.output == "-"))
    return "--split names its recordings after OUTPUT.wav, which must be a file";
  // Each term counts as 0 or 1: --json with an output of "-" makes 2 and is refused.
  if ((o.output == "-") + (o.plot == "-") + (o.labels == "-") + o.json > 1)
    return "only one of OUTPUT.wav, --plot, --labels and --json can go to standard output";
  return {};
}

}  // namespace

ParsedCommandLine parseCommandLine(std::vector<std::string> words) {
  std::vector<option> known;
  // The size before each push is the row's index, so "extract" gets 256 and "output" 257, just as
  // spelled and apply count back.
  for (const Row& row : kRows)
    known.push_back({row.name, row.takesValue() ? required_argument : no_argument, nullptr,
                     kFirstCode + static_cast<int>(known.size())});
  // getopt_long finds the end of its table by an entry of zeros.
  known.push_back({});
  // getopt_long starts at argv[1], so a program name must fill argv[0]. It goes in before the
  // pointers are taken, since inserting moves the strings; `words` must not change after that.
  words.insert(words.begin(), "tapeprep");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  ParsedCommandLine parsed;
  optind = 0;  // from the start, whatever was parsed before
  // Help and version end the parse at once: "--help --bogus" shows the help, "--bogus --help"
  // fails.
  while (parsed.action == Action::Run && parsed.error.empty()) {
    // The leading colon silences getopt's own messages and makes a missing value return ':'
    // instead of '?'.
    const int code =
        getopt_long(static_cast<int>(words.size()), argv.data(), ":h", known.data(), nullptr);
    if (code == -1) {
      // GNU getopt has by now moved the names behind the options, so they run from optind up to
      // the closing null.
      parsed.error = takeNames({argv.begin() + optind, argv.end() - 1}, parsed.options);
      break;
    }
    // A flag leaves optarg null, from which no string_view may be made. After a refused long
    // option optind is already past it, so the word is the one before.
    if (code == 'h')
      parsed.action = Action::Help;
    else if (code >= kFirstCode)
      parsed.error = apply(code, optarg != nullptr ? optarg : "", parsed);
    else
      parsed.error = refusal(code, argv[static_cast<std::size_t>(optind - 1)]);
  }
  // On failure the options may be half filled; they are meant for use only when the action is
  // still Run.
  if (!parsed.error.empty()) parsed.action = Action::Fail;
  return parsed;
}

}  // namespace prep
