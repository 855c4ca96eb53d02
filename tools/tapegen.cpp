// tapegen: records files as a KARMINE tape would carry them, into a WAV file, and makes
// the recording sound like one a user makes of a real tape.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/byte_sink.h"
#include "tools/recording.h"
#include "tools/sound_file.h"
#include "tools/tape_frame.h"
#include "tools/tape_text.h"

namespace {

// The defaults and ranges told here are written by hand. A change to optionTable, to Options or to
// the defaults of a Recording has to be carried over to this text as well.
constexpr const char* kUsage =
    "Usage: tapegen [OPTION]... INPUT... OUTPUT\n"
    "Records each INPUT as a KARMINE tape carries it, one file after another, and\n"
    "writes the sound to OUTPUT: 8-bit mono PCM unless --format or --stereo say\n"
    "otherwise. A name of - stands for standard input or standard output.\n"
    "OUTPUT's extension names its kind: .wav (also a name without one, and standard\n"
    "output), or another that libsndfile writes: .flac, .ogg, .opus, .mp3, .aiff or\n"
    ".aif, .au, .caf, .w64, ...; a compressing one keeps no --format.\n"
    "\n"
    "What goes on the tape (--text and --binary hold for the INPUTs after them, up to\n"
    "the next of the two, so that one tape may hold texts and binary files:\n"
    "tapegen --text letter.txt --binary prog.bin tape.wav):\n"
    "  --text               texts, as every INPUT before the first --binary is: in\n"
    "                       code page 866 (ASCII is part of it), their line ends\n"
    "                       become carriage returns, their Cyrillic capitals those\n"
    "                       of KOI-7 N2, and 5 header bytes lead each; a text must\n"
    "                       not hold the bytes 0x60 to 0x7F (small Latin letters,\n"
    "                       ` { | } ~), which the 7-bit set lacks\n"
    "  --binary             binary files: their bytes go on the tape as they are,\n"
    "                       behind 4 header bytes\n"
    "  --header=COUNT       header bytes (zeros) between the sync byte and each file\n"
    "  --sync=BYTE          the sync byte, 0 to 255 (default 230, that is 0xE6)\n"
    "  --leader=BITS        zero bits before the sync byte (default 256)\n"
    "  --lead-in=SECONDS    silence before the first file (default 0)\n"
    "  --gap=SECONDS        silence between two files (default 1)\n"
    "  --lead-out=SECONDS   silence after the last file (default 0.5, as a recording\n"
    "                       goes on a little after the tape; 0 stops it with the signal)\n"
    "\n"
    "How the computer wrote it (lengths in samples):\n"
    "  --half-cell=LEN      half a bit cell: 12 at 22050 Hz and in proportion at\n"
    "                       other rates (24 at 44100) unless given; equal bits lie\n"
    "                       one half-cell apart, different ones two, against\n"
    "                       tarn's default N=17\n"
    "  --jitter=LEN         each turn of the wave moves by up to LEN either way\n"
    "  --edges              a square wave instead of smooth half-cosines, its\n"
    "                       flats centred on the turns\n"
    "  --edges-at-turns     a square wave whose edges sit at the turns, as a\n"
    "                       computer's output has them: rising at a maximum\n"
    "\n"
    "The cassette:\n"
    "  --wow=PERCENT        slow speed variation: its peak, up to 10 (default 0)\n"
    "  --wow-rate=HZ        how often it comes round (default 1)\n"
    "  --flutter=PERCENT    fast speed variation: its peak, up to 10 (default 0)\n"
    "  --flutter-rate=HZ    how often it comes round (default 20)\n"
    "  --dropouts=RATE      dropouts per second, on average (default 0)\n"
    "  --dropout-length=MS  each one's length at half its depth (default 10)\n"
    "  --dropout-depth=DB   how far the level falls in one (default 20)\n"
    "  --steady-dropouts    one dropout somewhere in every 1/RATE seconds, so that\n"
    "                       no short recording is spared by luck (those of\n"
    "                       --contact-dropouts too)\n"
    "  --take=K             the K-th play of the same tape (default 1): its own hiss\n"
    "                       and hum, a deck up to 0.3 % fast or slow, wow and\n"
    "                       flutter in another phase, up to 1 s more silence before\n"
    "                       it; the tape's own dropouts stay where they are on it\n"
    "  --contact-dropouts=RATE\n"
    "                       dropouts per second where the head loses contact, at\n"
    "                       places of each take's own (default 0)\n"
    "  --contact-dropout-length=MS, --contact-dropout-depth=DB\n"
    "                       their length and depth (default: as the tape's own)\n"
    "  --print-through=DB   a tape long wound on its reel: a copy of the whole signal\n"
    "                       DB below it (-120 to -1, e.g. -35) 1.5 s early and 1.5 s\n"
    "                       late; the recording goes on until the last echo is over.\n"
    "                       The first file's early echo is kept only with a\n"
    "                       --lead-in of 1.5 or more (say --lead-in=2)\n"
    "\n"
    "The deck (its filters work forward in time and shift the wave's phase):\n"
    "  --high-pass=HZ       the bass falls by 3 dB at HZ, 12 dB an octave below\n"
    "  --high-pass-order=N  1: the bass falls by only 6 dB an octave (default 2)\n"
    "  --low-pass=HZ        the treble falls by 3 dB at HZ, 12 dB an octave above\n"
    "  --agc=MS             automatic gain control that rises again over MS\n"
    "                       (default 0: none); it pumps after every dropout\n"
    "  --agc-attack=MS      how fast it comes down (default 5)\n"
    "  --agc-range=DB       how far it may rise above a healthy tape (default 20)\n"
    "\n"
    "The sound card (levels in steps of the 8-bit sample, full scale at 128):\n"
    "  --amplitude=LEVEL    peak distance of the wave from the middle (default 100)\n"
    "  --noise=LEVEL        white hiss: its standard deviation (default 0)\n"
    "  --pink-noise=LEVEL   pink hiss, the same power in every octave (default 0)\n"
    "  --brown-noise=LEVEL  brown hiss, a rumble falling 6 dB an octave (default 0)\n"
    "  --hum=LEVEL          mains hum: its peak, harmonics up to the 5th (default 0)\n"
    "  --hum-frequency=HZ   the mains frequency (default 50)\n"
    "  --dc-offset=LEVEL    the middle lies LEVEL away, either way (default 0)\n"
    "  --drift=LEVEL        the middle wanders by up to LEVEL (default 0)\n"
    "  --drift-period=LEN   samples for one full wander of the middle (default 5000)\n"
    "  --invert             the card inverts the polarity\n"
    "  --clip=LEVEL         cut the wave at LEVEL from the middle (default: at full\n"
    "                       scale only)\n"
    "  --lose=SECONDS:MS    the card's buffer overruns: MS milliseconds of frames are\n"
    "                       lost at SECONDS into the recording as it was made (may be\n"
    "                       given again; no two may overlap)\n"
    "  --repeat=SECONDS:MS  the MS milliseconds of frames from SECONDS on are played\n"
    "                       twice, one copy after the other (may be given again)\n"
    "  --stop-at=SECONDS    the take stops there, SECONDS into the file, wherever the\n"
    "                       tape's signal is: no silence after it\n"
    "\n"
    "The file:\n"
    "  --rate=HZ            samples per second (default 22050)\n"
    "  --format=FORMAT      u8 (8-bit, the default), s16, s24 (integer) or f32\n"
    "                       (float)\n"
    "  --stereo=WHERE       two channels, the tape on the left, the right or both\n"
    "  --other=KIND         the channel without the tape: silent (the default) or\n"
    "                       noise\n"
    "  --right-gain=DB      with the tape on both, the right channel's level\n"
    "  --right-delay=LEN    with the tape on both, the right channel lags by LEN\n"
    "  --right-invert       with the tape on both, the right channel is inverted\n"
    "  --shared-hiss        with the tape on both, the same hiss in both, as from a\n"
    "                       mono deck (default: each channel has its own)\n"
    "\n"
    "  --seed=NUMBER        seed of everything left to chance (default 1)\n"
    "  -h, --help           show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "A value may also follow its option as a word of its own, an option may be cut\n"
    "short as long as no other begins alike, and -- ends the options.\n"
    "Exit status: 0 when the recording is written, 1 when the run failed, 2 for a\n"
    "wrong command line (an OUTPUT of a kind that cannot be written among it).\n";

// optionTable appends this to kUsage when writesEveryFormat() is false; the newline at its head
// sets it off as a paragraph of its own.
constexpr const char* kWithoutSndfile =
    "\nThis tapegen was built without libsndfile: it writes 8-bit mono WAV only, and\n"
    "refuses any OUTPUT whose extension is not .wav.\n";

// A recording goes on for a moment after the tape's signal, as the operator stops it.
constexpr double kLeadOut = 0.5;

// What the command line asks for. Whole numbers such as the sync byte or the take are doubles here
// because Number writes through a double*; they are cast once their ranges have been checked.
// optionTable points into this object, so it must stay where it is while options are applied.
struct Options {
  // Set before any option is applied, so that --lead-out, 0 included, replaces it.
  Options() { recording.leadOut = kLeadOut; }

  bool binary = false;   // the mode of the INPUTs that come next on the command line
  double header = -1;    // -1: the number of each file's mode
  double halfCell = -1;  // -1: the tape's own speed at the rate
  double sync = 0xE6;
  double leader = 256;
  double seed = 1;
  double rightDelay = 0;
  double take = 1;
  double contactLength = -1, contactDepth = -1;  // -1: as the tape's dropouts
  tapegen::Encoding encoding = tapegen::Encoding::Unsigned8;
  tapegen::FileType type;  // of the output, by its name
  tapegen::Recording recording;
  std::vector<std::string> names;  // the INPUTs, then OUTPUT
  std::vector<bool> binaries;      // of each name, the mode where it stood
};

// Ends a run with a wrong command line, once its fault has been told.
[[noreturn]] void referToHelp() {
  std::cerr << "Try 'tapegen --help' for more information.\n";
  std::exit(2);
}

// The output, from when it is emptied until it is complete: a failed run removes it, so
// that no half-made recording is left behind to be taken for a whole one.
std::string partialOutput;

// std::exit runs no destructors of local objects, so the unfinished output has to be removed here
// and not by ~Output. Status 2 leaves through referToHelp, which adds its hint and exits by
// itself.
[[noreturn]] void fail(const std::string& message, int status = 1) {
  if (!partialOutput.empty()) ::unlink(partialOutput.c_str());
  std::cerr << "tapegen: " << message << '\n';
  if (status == 2) referToHelp();
  std::exit(status);
}

// Flushing before the test brings out a write error that would otherwise show only at exit, after
// the status was chosen. It runs as soon as its option is reached: an unknown option behind --help
// is not looked at, one before it still ends the run.
[[noreturn]] void answerWith(const std::string& text) {
  if (!(std::cout << text << std::flush)) fail("cannot write to standard output");
  std::exit(0);
}

// A number: where it goes, its range, and whether it counts whole things.
struct Number {
  // Written by setNumber, and only after the text has passed all its checks.
  double* value;
  // Both ends belong to the range.
  double low, high;
  bool whole = false;
};
// A word out of a few, which the setter takes or refuses.
struct Choice {
  std::function<bool(std::string_view)> set;
  const char* words;  // for the message
};
// A value of a form of its own, which the setter reads or refuses.
struct Form {
  std::function<bool(const std::string&)> set;
  const char* form;  // for the message
};
// A text for standard output, in place of a recording.
struct Answer {
  std::string text;
};
// The mode of the INPUTs that follow it.
struct Mode {
  // Points to Options::binary, which applyOptions copies beside each name as the name comes.
  bool* binary;
  bool value;
};
// One row of the option table: the long name without its dashes, and a kind that tells apply what
// to do. A plain bool* is a flag that can be set but not taken back. The name is lent to
// getopt_long as a pointer, so it must outlive the parsing, as the literals in optionTable do.
struct Option {
  const char* name;
  std::variant<bool*, Answer, Number, Choice, Form, Mode> kind;

  // These kinds are announced to getopt_long as required_argument, which is why apply may hand
  // their text on without testing it for null. A new kind that reads a value must be added here,
  // or its setter would be given a null pointer.
  bool takesValue() const {
    return std::holds_alternative<Number>(kind) || std::holds_alternative<Choice>(kind) ||
           std::holds_alternative<Form>(kind);
  }
};

// The whole text must be one number: "12x" leaves end on the x and is refused, and an empty text,
// which would pass that test, has one of its own. strtod also reads hexadecimal, so --sync=0xE6
// gives 230.
void setNumber(const std::string& name, const Number& number, const std::string& text) {
  // strtod sets errno on overflow, as for 1e999, but does not clear it on success, so an old error
  // would be taken for a new one. isfinite is needed besides: "nan" compares false with both ends
  // of the range and would slip through.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value < number.low ||
      value > number.high) {
    // Fifteen digits print a limit such as 4294967295 in full, where plain %g would round it to
    // 4.29497e+09.
    char range[96];
    std::snprintf(range, sizeof range, "from %.15g to %.15g", number.low, number.high);
    fail(name + ": '" + text + "' is not a number " + range, 2);
  }
  // The value counts and not its spelling: 1e3 and 2.0 are whole, 2.5 is not.
  if (number.whole && value != std::floor(value))
    fail(name + ": '" + text + "' is not a whole number", 2);
  *number.value = value;
}

// Makes a Choice that stores the meaning of a word at `value`. The setter keeps its own copy of
// the word list, since it runs long after the braces in optionTable are gone, but only a pointer
// to the target, which must still exist then.
template <typename T>
Choice choice(T* value, std::vector<std::pair<std::string_view, T>> words, const char* list) {
  return {[value, words](std::string_view word) {
            // A word has to match in full and in the same case, so S16 is refused. The comma
            // stores the meaning and then returns true.
            for (const auto& [name, meaning] : words)
              if (name == word) return *value = meaning, true;
            // No word matched: the target keeps the value it had, and apply reports the list.
            return false;
          },
          list};
}

// A splice of the frames, "SECONDS:MS", added to the list on every use of its option.
Form splice(std::vector<tapegen::Splice>* splices, bool twice) {
  // Returns a Form whose setter checks a splice by itself, in seconds and milliseconds; whether
  // splices overlap can be told only when all are known, and parse sees to that.
  return {[splices, twice](const std::string& text) {
            double at = 0, length = 0;
            char tail = 0;
            // The %c is there to catch a tail: "2.5:40" fills two fields and passes, "2.5:40ms"
            // fills three and "2.5" only one, so both are refused. %lf also reads inf and nan,
            // hence the tests for finite values.
            if (std::sscanf(text.c_str(), "%lf:%lf%c", &at, &length, &tail) != 2 ||
                !std::isfinite(at) || !std::isfinite(length) || at < 0 || at > 86400 ||
                length <= 0 || length > 60000)
              return false;
            // --lose and --repeat append to the same list, in the order they are given, and
            // `twice` tells them apart.
            splices->push_back({at, length, twice});
            return true;
          },
          "SECONDS:MS, SECONDS from 0 to 86400 and MS above 0, up to 60000"};
}

// Builds the rows that getopt_long's list and apply both work from. A row's position gives its
// code, so rows may be reordered or added freely. The ranges here are those an option has on its
// own; limits that depend on another option, such as the rate, are tested in parse.
std::vector<Option> optionTable(Options& options) {
  using namespace tapegen;
  Recording& r = options.recording;
  Tape& tape = r.tape;
  return {
      {"text", Mode{&options.binary, false}},
      {"binary", Mode{&options.binary, true}},
      {"header", Number{&options.header, 0, 65535, true}},
      {"sync", Number{&options.sync, 0, 255, true}},
      {"leader", Number{&options.leader, 0, 1e6, true}},
      {"lead-in", Number{&r.leadIn, 0, 3600}},
      {"gap", Number{&r.gap, 0, 3600}},
      {"lead-out", Number{&r.leadOut, 0, 3600}},
      {"half-cell", Number{&options.halfCell, 2, 1e4}},
      {"jitter", Number{&tape.jitter, 0, 1e4}},
      {"edges", &tape.edges},
      {"edges-at-turns", &tape.edgesAtTurns},
      {"wow", Number{&r.wow.percent, 0, 10}},
      {"wow-rate", Number{&r.wow.hertz, 0.01, 1000}},
      {"flutter", Number{&r.flutter.percent, 0, 10}},
      {"flutter-rate", Number{&r.flutter.hertz, 0.01, 1000}},
      {"dropouts", Number{&r.dropouts.perSecond, 0, 100}},
      {"dropout-length", Number{&r.dropouts.length, 0.01, 1e4}},
      {"dropout-depth", Number{&r.dropouts.depth, 0, 120}},
      {"steady-dropouts", &r.dropouts.steady},
      {"take", Number{&options.take, 1, 1e6, true}},
      {"contact-dropouts", Number{&r.contactDropouts.perSecond, 0, 100}},
      {"contact-dropout-length", Number{&options.contactLength, 0.01, 1e4}},
      {"contact-dropout-depth", Number{&options.contactDepth, 0, 120}},
      {"print-through", Number{&r.printThrough.level, -120, -1}},
      {"high-pass", Number{&r.response.highPass, 0, 1e6}},
      {"high-pass-order", choice(&r.response.highPassOrder, {{"1", 1}, {"2", 2}}, "1 or 2")},
      {"low-pass", Number{&r.response.lowPass, 0, 1e6}},
      {"agc", Number{&r.gainControl.release, 0, 1e5}},
      {"agc-attack", Number{&r.gainControl.attack, 0.01, 1e5}},
      {"agc-range", Number{&r.gainControl.range, 0, 60}},
      {"amplitude", Number{&tape.amplitude, 0, 255}},
      {"noise", Number{&tape.noise, 0, 255}},
      {"pink-noise", Number{&r.pinkNoise, 0, 255}},
      {"brown-noise", Number{&r.brownNoise, 0, 255}},
      {"hum", Number{&r.hum.level, 0, 255}},
      {"hum-frequency", Number{&r.hum.hertz, 1, 1000}},
      {"dc-offset", Number{&r.dcOffset, -255, 255}},
      {"drift", Number{&tape.drift, 0, 255}},
      {"drift-period", Number{&tape.driftPeriod, 1, 1e9}},
      {"invert", &r.inverted},
      {"clip", Number{&tape.clip, 0, 255}},
      {"lose", splice(&r.splices.splices, false)},
      {"repeat", splice(&r.splices.splices, true)},
      {"stop-at", Number{&r.splices.stopAt, 0, 86400}},
      {"rate", Number{&r.rate, 1, 4294967295.0, true}},
      {"format", choice(&options.encoding,
                        {{"u8", Encoding::Unsigned8},
                         {"s16", Encoding::Signed16},
                         {"s24", Encoding::Signed24},
                         {"f32", Encoding::Float32}},
                        "u8, s16, s24 or f32")},
      {"stereo", choice(&r.channels.layout,
                        {{"left", Layout::Left}, {"right", Layout::Right}, {"both", Layout::Both}},
                        "left, right or both")},
      {"other",
       choice(&r.channels.other, {{"silent", OtherChannel::Silent}, {"noise", OtherChannel::Noise}},
              "silent or noise")},
      {"right-gain", Number{&r.channels.rightGain, -120, 20}},
      {"right-delay", Number{&options.rightDelay, 0, 1e6, true}},
      {"right-invert", &r.channels.rightInverted},
      {"shared-hiss", &r.channels.sharedHiss},
      {"seed", Number{&options.seed, 0, 9007199254740992.0, true}},
      {"help", Answer{std::string(kUsage) + (writesEveryFormat() ? "" : kWithoutSndfile)}},
      {"version", Answer{"tapegen " TARN_VERSION "\n"}},
  };
}

// Gives an option its value; `text` is null for an option that takes none.
void apply(const Option& option, const char* text) {
  // The full name, so that a message names the option even where the command line cut it short.
  const std::string name = std::string("--") + option.name;
  // The kinds are tried in turn and Choice is what remains at the end. A kind added to the variant
  // needs a branch before that one, as std::get throws for anything but a Choice.
  if (bool* const* flag = std::get_if<bool*>(&option.kind))
    **flag = true;
  else if (const Mode* mode = std::get_if<Mode>(&option.kind))
    *mode->binary = mode->value;
  else if (const Answer* answer = std::get_if<Answer>(&option.kind))
    answerWith(answer->text);
  else if (const Number* number = std::get_if<Number>(&option.kind))
    setNumber(name, *number, text);
  else if (const Form* form = std::get_if<Form>(&option.kind)) {
    if (!form->set(text)) fail(name + ": '" + text + "' is not " + form->form, 2);
  } else if (const Choice& words = std::get<Choice>(option.kind); !words.set(text))
    fail(name + ": '" + text + "' is none of " + words.words, 2);
}

// Applies the options of the command line and gathers its other words into `options`, each
// with the mode that stood before it.
void applyOptions(const std::vector<Option>& table, int argc, char** argv, Options& options) {
  // Each option has a code of its own, beyond every character: getopt_long takes options
  // that share a code for one, and would let an ambiguous abbreviation pass.
  constexpr int kFirstCode = 256;
  // The code of a row is 256 plus its index, because known.size() is read before the row is added:
  // "text" gets 256, "binary" 257, "header" 258.
  std::vector<option> known;
  for (const Option& row : table)
    known.push_back({row.name, row.takesValue() ? required_argument : no_argument, nullptr,
                     kFirstCode + static_cast<int>(known.size())});
  // getopt_long finds the end of the list by an entry of zeros.
  known.push_back({});

  // Static because argv[0] goes on pointing to it after this function returns, and an array
  // because argv holds pointers to writable characters. The name matches the prefix that fail puts
  // before its own messages.
  static char program[] = "tapegen";
  argv[0] = program;  // heads getopt_long's own messages
  // -h is --help, as other tools have it.
  const auto help = std::find_if(table.begin(), table.end(), [](const Option& row) {
    return std::string_view(row.name) == "help";
  });
  // The table must hold a row named "help"; without one this code would lead past its end.
  const int helpCode = kFirstCode + static_cast<int>(help - table.begin());
  // Stores a name with the mode in force at that moment. For `--text a --binary b out` the modes
  // are false, true and true; the last belongs to the output and is not used.
  const auto take = [&options](const char* name) {
    options.names.push_back(name);
    options.binaries.push_back(options.binary);
  };
  // The leading '-' keeps the words in their order, each returned where it stands, so that
  // a mode holds for the INPUTs after it; the other options may stand anywhere.
  const char* lastMode = nullptr;
  // With lastMode, lets the check after the loop see whether an INPUT came after the last mode
  // option.
  std::size_t namesBeforeLastMode = 0;
  for (int code; (code = getopt_long(argc, argv, "-h", known.data(), nullptr)) != -1;) {
    // For a plain word, a lone "-" among them, getopt_long returns 1 and leaves the word in
    // optarg.
    if (code == 1) {
      take(optarg);
      continue;
    }
    // This has to come before the next test: 'h' is 104, below kFirstCode, and would pass for an
    // error.
    if (code == 'h') code = helpCode;
    // What is still below kFirstCode is getopt_long's '?', for an unknown or ambiguous option or a
    // value missing or out of place. It has already printed its message, so only the hint is
    // added.
    if (code < kFirstCode) referToHelp();
    // Undoes the numbering above: code 258 is row 2, "header".
    const Option& option = table[static_cast<std::size_t>(code - kFirstCode)];
    apply(option, optarg);
    // For `a.bin --binary t.wav` one name stands before the mode and there are two in all: 1 >= 2
    // - 1, so only the output follows and the line is refused. For `--binary a.bin t.wav` it is 0
    // >= 1, which passes.
    if (std::holds_alternative<Mode>(option.kind)) {
      lastMode = option.name;
      namesBeforeLastMode = options.names.size();
    }
  }
  // getopt_long stops at -- with optind on the word behind it. Those words may begin with a dash
  // and take the mode that was last in force; without a -- nothing is left here.
  for (int word = optind; word < argc; ++word) take(argv[word]);  // the words after --
  // A mode given after every INPUT would hold for none: once it held for all of them.
  if (lastMode != nullptr && options.names.size() >= 2 &&
      namesBeforeLastMode >= options.names.size() - 1)
    fail(std::string("--") + lastMode +
             " holds for the INPUTs after it, and none follows it: give it before them",
         2);
}

// Applies the options, then settles what depends on several of them: the number of names, defaults
// taken from other values, limits set by the rate. A refusal here has status 2 and comes before
// main reads an input or recordInto opens the output.
Options parse(int argc, char** argv) {
  Options options;
  // The table is a temporary that dies with this statement, so none of its pointers into `options`
  // is left when `options` is returned.
  applyOptions(optionTable(options), argc, argv, options);
  if (options.names.size() < 2) fail("needs an input and an output file", 2);
  // The last name is not counted, since a - there means standard output: `tapegen - -` is allowed,
  // `tapegen - - out.wav` is not.
  if (std::count(options.names.begin(), options.names.end() - 1, "-") > 1)
    fail("standard input can be read only once", 2);

  tapegen::Recording& r = options.recording;
  const double rate = r.rate;
  // The option's range starts at 2, so a value above 0 means it was given. This must precede the
  // jitter test, which needs the final half-cell: at the default 12, a jitter of 6 is refused and
  // 5.9 passes.
  r.tape.halfCell = options.halfCell > 0 ? options.halfCell : tapegen::tapeHalfCell(rate);
  // Beyond this, neighbouring turns of the wave could change places.
  if (r.tape.jitter >= r.tape.halfCell / 2) fail("--jitter must stay below half of --half-cell", 2);
  // At 22050 Hz a corner of 11025 is refused and one of 11024 passes. A corner of 0 passes too, as
  // the rate is at least 1.
  for (const auto& [name, hertz] :
       {std::pair{"--high-pass", r.response.highPass}, std::pair{"--low-pass", r.response.lowPass}})
    if (hertz >= rate / 2) fail(std::string(name) + " must lie below half of --rate", 2);
  // The two are compared only when both are above 0: a --high-pass of 100 alone would otherwise
  // fail against a low-pass of 0.
  if (r.response.highPass > 0 && r.response.lowPass > 0 &&
      r.response.highPass >= r.response.lowPass)
    fail("--high-pass must lie below --low-pass", 2);
  // The option's range ends at 2^53, and a double holds each whole number up to there exactly, so
  // the cast changes nothing.
  r.tape.seed = static_cast<std::uint64_t>(options.seed);
  r.channels.rightDelay = static_cast<int>(options.rightDelay);
  r.take = static_cast<int>(options.take);
  // Resolved after all options are in, so --dropout-length counts wherever it stands on the
  // command line. The test is >= 0 and not > 0 because a contact depth of 0 is a value a user may
  // give.
  r.contactDropouts.length = options.contactLength >= 0 ? options.contactLength : r.dropouts.length;
  r.contactDropouts.depth = options.contactDepth >= 0 ? options.contactDepth : r.dropouts.depth;
  // There is no option for this alone: --steady-dropouts holds for both kinds.
  r.contactDropouts.steady = r.dropouts.steady;
  try {
    // Called for its exception only; the plan it returns is dropped.
    tapegen::splicePlan(r.splices, 0, rate);  // splices that overlap are refused here
    // Needs the final encoding, layout and rate, and so waits until the options are settled. An
    // invalid_argument from either call becomes a wrong command line, status 2.
    options.type = tapegen::fileTypeOf(options.names.back(), options.encoding,
                                       r.channels.layout == tapegen::Layout::Mono ? 1 : 2, rate);
  } catch (const std::invalid_argument& refusal) {
    fail(refusal.what(), 2);
  }
  return options;
}

// A file descriptor, closed when it goes.
class Descriptor {
 public:
  // Takes over the descriptor. It may be the -1 of a failed open, which the caller tests through
  // get().
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    // Leaves descriptors 0 to 2 open, so standard input read for "-" is not closed, and passes
    // over the -1 of a failed open.
    if (fd_ > STDERR_FILENO) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }

 private:
  int fd_;
};

// Where a file lies, so that the output is never one of the inputs.
struct FileId {
  // Device and inode together identify a file whatever path leads to it, so a link to an input, or
  // ./a for a, is recognised where comparing names would miss it.
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};
// Filled by readInput and searched by Output's constructor, which is why main reads all inputs
// before recordInto runs: an input read later would be missing from the comparison.
std::vector<FileId> inputIds;

// The error comes as an argument, read from errno at the call, because building the message could
// change errno.
[[noreturn]] void failOn(const std::string& name, int error) {
  fail(name + ": " + std::strerror(error));
}

// Reads to the end in steps of 65536 bytes and never asks for the size, so a pipe and a file go
// the same way. An empty input gives an empty vector and is no error.
std::vector<std::uint8_t> readInput(const std::string& name) {
  const Descriptor file(name == "-" ? STDIN_FILENO : open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) failOn(name, errno);
  struct stat status {};
  // Only regular files are noted, so a terminal or /dev/null may serve as input and output at
  // once. If fstat fails, the file is read but not noted.
  if (fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode))
    inputIds.push_back({status.st_dev, status.st_ino});
  std::vector<std::uint8_t> bytes;
  constexpr std::size_t kChunk = 1 << 16;
  for (;;) {
    const std::size_t had = bytes.size();
    // Makes room for a full chunk ahead of the read; each way on from here cuts the vector back to
    // the bytes that really came.
    bytes.resize(had + kChunk);
    const ssize_t got = ::read(file.get(), bytes.data() + had, kChunk);
    // A signal broke in before any byte arrived: take the unused room away and read again.
    if (got < 0 && errno == EINTR) {
      bytes.resize(had);
      continue;
    }
    if (got < 0) failOn(name, errno);  // a folder says so here: "Is a directory"
    // A pipe may give fewer bytes than asked for, which is not the end; only a read of 0 bytes is.
    bytes.resize(had + static_cast<std::size_t>(got));
    if (got == 0) return bytes;
  }
}

// The output file, opened only once every input has been read; standard output for "-".
class Output {
 public:
  // Opens without O_TRUNC, compares the file with the inputs and only then empties it. With
  // O_TRUNC an input named again as the output would be lost before the comparison could refuse
  // it.
  explicit Output(const std::string& name) : name_(name) {
    if (name == "-") return;
    // Emptied only once it is known to be none of the inputs.
    fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) fail("cannot create '" + name + "': " + std::strerror(errno));
    struct stat status {};
    if (fstat(fd_, &status) != 0) fail("cannot create '" + name + "': " + std::strerror(errno));
    if (std::find(inputIds.begin(), inputIds.end(), FileId{status.st_dev, status.st_ino}) !=
        inputIds.end())
      fail("'" + name + "' is also an input: the recording would be written over it");
    // A device or a pipe is neither emptied here nor, as partialOutput stays empty, removed when
    // the run fails.
    if (S_ISREG(status.st_mode)) {
      // Must not be set before the comparison above: fail unlinks this name, and refusing an
      // output that is also an input would then delete the input.
      partialOutput = name;
      if (ftruncate(fd_, 0) != 0) fail("cannot create '" + name + "': " + std::strerror(errno));
    }
  }
  ~Output() {
    // After close() the member is STDOUT_FILENO again, so nothing is closed twice.
    if (fd_ != STDOUT_FILENO) ::close(fd_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int fd() const { return fd_; }

  // Ends a good run. Some write errors show only when a file is closed, and the destructor would
  // drop them.
  void close() {
    const int fd = fd_;
    // Reset before ::close, so that the destructor cannot close the descriptor again whatever the
    // result.
    fd_ = STDOUT_FILENO;
    if (fd != STDOUT_FILENO && ::close(fd) != 0)
      fail("cannot write '" + name_ + "': " + std::strerror(errno));
    // Comes last: until here a failure, that of ::close included, still removes the file.
    partialOutput.clear();
  }

 private:
  std::string name_;
  int fd_ = STDOUT_FILENO;
};

// Records the tape into the output, block after block. A writer that completes its header
// at the end needs a file it can seek in; for a pipe the file is made in memory first.
void recordInto(const std::string& name, tapegen::Recorder& recorder, const Options& options) {
  // From here until output.close(), fail removes a regular output file, so an error between them
  // leaves no half-made recording.
  Output output(name);
  tapegen::DescriptorSink file(output.fd(), name);
  tapegen::MemorySink memory;
  // False only when the writer has to seek and the output cannot. The whole recording is then held
  // in memory before its first byte goes out.
  const bool direct = file.seekable() || !tapegen::SoundFileWriter::seeks(
                                             options.type, options.encoding, recorder.channels());
  tapegen::ByteSink& sink = direct ? static_cast<tapegen::ByteSink&>(file) : memory;
  try {
    tapegen::SoundFileWriter writer(sink, options.type, options.encoding, recorder.channels(),
                                    options.recording.rate, recorder.frames());
    // One vector serves all blocks: clear() empties it before each call of next but keeps its
    // storage. The loop ends when next returns 0.
    std::vector<double> block;
    while (block.clear(), recorder.next(1 << 16, block) > 0) writer.write(block);
    // Has to come before memory is copied out, as its bytes are complete only once the writer has
    // finished.
    writer.finish();
    if (!direct) file.write(memory.bytes().data(), memory.bytes().size());
  } catch (const std::runtime_error& error) {
    fail(error.what());
  }
  // Reached after the writer's scope has ended, so nothing of the writer is left when the
  // descriptor closes.
  output.close();
}

// The bits of one file on the tape, a binary file or a text.
std::vector<std::uint8_t> tapeBits(const Options& options, const std::string& name, bool binary) {
  std::vector<std::uint8_t> input = readInput(name);
  if (!binary) {
    // The check must see the text before tapeText does, because afterwards the same bytes stand
    // for Cyrillic capitals: a small a, 0x61, is refused here, while the capital А of code page
    // 866, 0x80, becomes 0x61 below.
    const std::size_t at = tapegen::firstUncarried(input);
    if (at != tapegen::npos) {
      char where[128];
      std::snprintf(where, sizeof where, "byte 0x%02X at offset %zu", input[at], at);
      fail("'" + name + "' holds " + where +
           ", which a text on tape cannot carry (small Latin letters and ` { | } ~ are "
           "missing from the 7-bit set); write the text in capitals or give --binary before it");
    }
    input = tapegen::tapeText(input);
  }
  // -1 means --header was not given, and each file then takes its mode's count. A given count, 0
  // included, holds for files of both modes.
  const double header = options.header >= 0 ? options.header : binary ? 4 : 5;
  // With the defaults, a binary file of 10 bytes gives 256 leader bits, 8 of sync, 32 of header
  // and 80 of its own, 376 in all.
  tapegen::Frame frame = tapegen::makeFrame(std::move(input), static_cast<int>(header));
  // The option table lets only whole numbers from 0 to 255 through, so the cast drops nothing; the
  // leader's limit of 1e6 fits an int likewise.
  frame.sync = static_cast<std::uint8_t>(options.sync);
  frame.leaderBits = static_cast<int>(options.leader);
  return tapegen::frameBits(frame);
}

}  // namespace

// The order is needed: parse settles all options, and --help ends the run inside it; every input
// is then read and framed, and the output is opened last. A bad command line or an unreadable
// input therefore leaves an existing output file untouched.
int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  const bool plain = options.encoding == tapegen::Encoding::Unsigned8 &&
                     options.recording.channels.layout == tapegen::Layout::Mono;
  if (!plain && !tapegen::writesEveryFormat())
    fail(
        "this tapegen was built without libsndfile and writes 8-bit mono WAV only; "
        "--format and --stereo need a build with libsndfile");

  std::vector<std::vector<std::uint8_t>> files;
  // Stops one short of the end, since the last name is the output. parse has made sure of at least
  // two names, so there is at least one file; binaries runs parallel to names.
  for (std::size_t input = 0; input + 1 < options.names.size(); ++input)
    files.push_back(tapeBits(options, options.names[input], options.binaries[input]));
  tapegen::Recorder recorder(files, options.recording);
  recordInto(options.names.back(), recorder, options);
  return 0;
}
