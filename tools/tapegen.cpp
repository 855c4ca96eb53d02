// tapegen: records a file as a KARMINE tape would carry it, into an 8-bit mono WAV file.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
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
  std::optional<long> header;
  tapegen::Frame frame;
  tapegen::Tape tape;
  double rate = 22050;
  std::vector<std::string> names;
};

[[noreturn]] void fail(const std::string& message, int status = 1) {
  std::cerr << "tapegen: " << message << '\n';
  if (status == 2) std::cerr << "Try 'tapegen --help' for more information.\n";
  std::exit(status);
}

double number(std::string_view name, const std::string& text, double low, double high) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value) || value < low ||
      value > high) {
    char range[96];
    std::snprintf(range, sizeof range, "from %g to %g", low, high);
    fail("--" + std::string(name) + ": '" + text + "' is not a number " + range, 2);
  }
  return value;
}

long whole(std::string_view name, const std::string& text, double low, double high) {
  const double value = number(name, text, low, high);
  if (value != std::floor(value))
    fail("--" + std::string(name) + ": '" + text + "' is not a whole number", 2);
  return static_cast<long>(value);
}

Options parse(int argc, char** argv) {
  Options options;
  tapegen::Tape& tape = options.tape;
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

    if (name == "header")
      options.header = whole(name, value, 0, 65535);
    else if (name == "sync")
      options.frame.sync = static_cast<std::uint8_t>(whole(name, value, 0, 255));
    else if (name == "leader")
      options.frame.leaderBits = static_cast<int>(whole(name, value, 0, 1e6));
    else if (name == "half-cell")
      tape.halfCell = number(name, value, 2, 1e4);
    else if (name == "rate")
      options.rate = static_cast<double>(whole(name, value, 1, 4294967295.0));
    else if (name == "amplitude")
      tape.amplitude = number(name, value, 0, 255);
    else if (name == "noise")
      tape.noise = number(name, value, 0, 255);
    else if (name == "jitter")
      tape.jitter = number(name, value, 0, 1e4);
    else if (name == "drift")
      tape.drift = number(name, value, 0, 255);
    else if (name == "drift-period")
      tape.driftPeriod = number(name, value, 1, 1e9);
    else if (name == "clip")
      tape.clip = number(name, value, 0, 255);
    else if (name == "seed")
      tape.seed = static_cast<std::uint64_t>(whole(name, value, 0, 9007199254740992.0));
    else
      fail("unknown option '--" + name + "'", 2);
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
  options.frame.payload = std::move(input);
  options.frame.header.assign(
      static_cast<std::size_t>(options.header.value_or(options.binary ? 4 : 5)), 0);

  const tapegen::Signal signal =
      tapegen::renderSignal(tapegen::frameBits(options.frame), options.tape);
  writeOutput(options.names[1],
              tapegen::waveFile(signal.samples, static_cast<std::uint32_t>(options.rate)));
  return 0;
}
