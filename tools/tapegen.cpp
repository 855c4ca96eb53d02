// tapegen: records a file as a KARMINE tape would carry it, into an 8-bit mono WAV file.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tools/tape_frame.h"
#include "tools/tape_signal.h"
#include "tools/tape_text.h"
#include "tools/wave_file.h"

namespace {

constexpr const char* kUsage =
    "Usage: tapegen [OPTION]... INPUT OUTPUT.WAV\n"
    "Records INPUT as a KARMINE tape carries it and writes the sound to OUTPUT.WAV\n"
    "(8-bit mono PCM). A name of - stands for standard input or standard output.\n"
    "\n"
    "What goes on the tape:\n"
    "  --binary           a binary file: its bytes go on the tape as they are, behind\n"
    "                     4 header bytes. Without it INPUT is a text in code page 866\n"
    "                     (ASCII is part of it): its line ends become carriage returns,\n"
    "                     its Cyrillic capitals those of KOI-7 N2, and 5 header bytes\n"
    "                     lead it; a text must not hold the bytes 0x60 to 0x7F (small\n"
    "                     Latin letters, ` { | } ~), which the 7-bit set lacks\n"
    "  --header=COUNT     header bytes (zeros) between the sync byte and the file\n"
    "  --sync=BYTE        the sync byte, 0 to 255 (default 230, that is 0xE6)\n"
    "  --leader=BITS      zero bits before the sync byte (default 256)\n"
    "\n"
    "How the tape sounds (lengths in samples, levels in steps of the 8-bit sample):\n"
    "  --half-cell=LEN    half a bit cell (default 12: equal bits lie 12 samples apart,\n"
    "                     different ones 24, against tarn's default N=17)\n"
    "  --rate=HZ          sample rate written into the file (default 22050)\n"
    "  --amplitude=LEVEL  peak distance of the wave from the middle (default 100)\n"
    "  --noise=LEVEL      standard deviation of added hiss (default 0)\n"
    "  --jitter=LEN       each turn of the wave moves by up to LEN either way (default 0)\n"
    "  --drift=LEVEL      the middle level wanders by up to LEVEL (default 0)\n"
    "  --drift-period=LEN samples for one full wander of the middle (default 5000)\n"
    "  --clip=LEVEL       cut the wave at LEVEL from the middle (default 0: never)\n"
    "  --seed=NUMBER      seed of the hiss and the jitter (default 1)\n"
    "  --help             show this help and exit\n";

struct Options {
  bool binary = false;
  double header = -1;  // -1: the number of the mode
  double sync = 0xE6;
  double leader = 256;
  double rate = 22050;
  double seed = 1;
  tapegen::Tape tape;
  std::vector<std::string> names;
};

[[noreturn]] void fail(const std::string& message, int status = 1) {
  std::cerr << "tapegen: " << message << '\n';
  if (status == 2) std::cerr << "Try 'tapegen --help' for more information.\n";
  std::exit(status);
}

// An option with a number: where it goes, its range, and whether it counts whole things.
struct NumberOption {
  std::string_view name;
  double* value;
  double low, high;
  bool whole;
};

void setNumber(const NumberOption& option, const std::string& text) {
  const std::string name = "--" + std::string(option.name);
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value < option.low ||
      value > option.high) {
    char range[96];
    std::snprintf(range, sizeof range, "from %.15g to %.15g", option.low, option.high);
    fail(name + ": '" + text + "' is not a number " + range, 2);
  }
  if (option.whole && value != std::floor(value))
    fail(name + ": '" + text + "' is not a whole number", 2);
  *option.value = value;
}

Options parse(int argc, char** argv) {
  Options options;
  tapegen::Tape& tape = options.tape;
  const std::array<NumberOption, 12> numbers = {{
      {"header", &options.header, 0, 65535, true},
      {"sync", &options.sync, 0, 255, true},
      {"leader", &options.leader, 0, 1e6, true},
      {"half-cell", &tape.halfCell, 2, 1e4, false},
      {"rate", &options.rate, 1, 4294967295.0, true},
      {"amplitude", &tape.amplitude, 0, 255, false},
      {"noise", &tape.noise, 0, 255, false},
      {"jitter", &tape.jitter, 0, 1e4, false},
      {"drift", &tape.drift, 0, 255, false},
      {"drift-period", &tape.driftPeriod, 1, 1e9, false},
      {"clip", &tape.clip, 0, 255, false},
      {"seed", &options.seed, 0, 9007199254740992.0, true},
  }};
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      for (++i; i < argc; ++i) options.names.push_back(argv[i]);
      break;
    }
    if (word.size() < 3 || word.compare(0, 2, "--") != 0) {
      options.names.push_back(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name =
        word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (name == "help") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (name == "binary") {
      if (equals != std::string::npos) fail("--binary takes no value", 2);
      options.binary = true;
      continue;
    }
    std::string value;
    if (equals != std::string::npos)
      value = word.substr(equals + 1);
    else if (i + 1 < argc)
      value = argv[++i];
    else
      fail("--" + name + " needs a value", 2);

    const NumberOption* option = std::find_if(
        numbers.begin(), numbers.end(), [&](const NumberOption& o) { return o.name == name; });
    if (option == numbers.end()) fail("unknown option '--" + name + "'", 2);
    setNumber(*option, value);
  }
  if (options.names.size() != 2) fail("needs an input and an output file", 2);
  // Beyond this, neighbouring turns of the wave could change places.
  if (tape.jitter >= tape.halfCell / 2) fail("--jitter must stay below half of --half-cell", 2);
  return options;
}

std::vector<std::uint8_t> readInput(const std::string& name) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) fail("cannot open '" + name + "': " + std::strerror(errno));
    in = &file;
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(*in),
                                  std::istreambuf_iterator<char>()};
  if (in->bad()) fail("cannot read '" + name + "'");
  return bytes;
}

void writeOutput(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file;
  std::ostream* out = &std::cout;
  if (name != "-") {
    file.open(name, std::ios::binary | std::ios::trunc);
    if (!file) fail("cannot create '" + name + "': " + std::strerror(errno));
    out = &file;
  }
  out->write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  out->flush();
  if (name != "-") file.close();
  if (!*out || (name != "-" && !file)) fail("cannot write '" + name + "'");
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  const std::string& inputName = options.names[0];
  std::vector<std::uint8_t> input = readInput(inputName);

  if (!options.binary) {
    const std::size_t at = tapegen::firstUncarried(input);
    if (at != tapegen::npos) {
      char where[128];
      std::snprintf(where, sizeof where, "byte 0x%02X at offset %zu", input[at], at);
      fail("'" + inputName + "' holds " + where +
           ", which a text on tape cannot carry (small Latin letters and ` { | } ~ are "
           "missing from the 7-bit set); write the text in capitals or record it with --binary");
    }
    input = tapegen::tapeText(input);
  }
  const double header = options.header >= 0 ? options.header : options.binary ? 4 : 5;
  tapegen::Frame frame = tapegen::makeFrame(std::move(input), static_cast<int>(header));
  frame.sync = static_cast<std::uint8_t>(options.sync);
  frame.leaderBits = static_cast<int>(options.leader);
  options.tape.seed = static_cast<std::uint64_t>(options.seed);
  const tapegen::Signal signal = tapegen::renderSignal(tapegen::frameBits(frame), options.tape);
  writeOutput(options.names[1],
              tapegen::waveFile(signal.samples, static_cast<std::uint32_t>(options.rate)));
  return 0;
}
