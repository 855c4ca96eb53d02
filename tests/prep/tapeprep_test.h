// The real tapeprep, run as a user runs it on tapes recorded in the test, and tarn behind it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/batch_run.h"
#include "support/program_test.h"
#include "tools/recording.h"
#include "tools/sound_file.h"
#include "tools/tape_frame.h"

namespace preptest {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::string>;

inline Bytes payload(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(count);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// A tape at its own speed, recorded at `rate`, with the half second of silence after it that
// a recording has (where the recording stops inside the signal, the file is suspect).
inline tapegen::Recording at(double rate) {
  tapegen::Recording recording;
  recording.rate = rate;
  recording.leadOut = 0.5;
  recording.tape.halfCell = tapegen::tapeHalfCell(rate);
  return recording;
}

// The bit of a binary file on the tape with which its byte `index` begins.
constexpr int bitOfByte(int index) { return 256 + 8 + 8 * (4 + index); }

inline tapegen::Sound soundOf(const std::vector<Bytes>& files,
                              const tapegen::Recording& recording) {
  std::vector<Bytes> bits;
  for (const Bytes& file : files) bits.push_back(tapegen::frameBits(tapegen::makeFrame(file, 4)));
  return tapegen::record(bits, recording);
}

// The text of every value of that name in a JSON report, in order.
inline Words valuesOf(const std::string& json, const std::string& name) {
  const std::string key = std::string("\"").append(name).append("\": ");
  Words values;
  for (std::size_t at = 0; (at = json.find(key, at)) != std::string::npos;) {
    at += key.size();
    const bool quoted = json[at] == '"';
    at += quoted;
    values.push_back(json.substr(at, json.find_first_of(quoted ? "\"" : ",}\n", at) - at));
  }
  return values;
}

class TapeprepTest : public ProgramTest {
 protected:
  void writeSound(const tapegen::Sound& sound, const std::string& name = "tape.wav",
                  tapegen::Encoding encoding = tapegen::Encoding::Signed16) {
    writeFile(name, tapegen::soundFile(sound, encoding));
  }
  // Records the files on one tape into `name`.
  void record(const std::vector<Bytes>& files, const tapegen::Recording& recording,
              tapegen::Encoding encoding = tapegen::Encoding::Signed16,
              const std::string& name = "tape.wav") {
    writeSound(soundOf(files, recording), name, encoding);
  }

  BatchResult tapeprep(const Words& words, const BatchSetup& setup = {}) {
    return BatchJob(words, dir, setup, TAPEPREP_BINARY).finish(kLimit);
  }
  // A line of the shell, in which "$0" is tapeprep.
  BatchResult shell(const std::string& line) {
    return runBatchOf("/bin/sh", {"-c", line, TAPEPREP_BINARY}, dir, kLimit);
  }

  // What tarn decodes from the recording.
  Bytes decode(const std::string& name, Words words = {"BINARY=1", "PRINT=0"}) {
    words.insert(words.end(), {"IN=" + path(name), "OUT=" + path("out.bin"), "NOMUSIC", "NOSOUND"});
    run(words);
    Bytes decoded = readFile("out.bin");
    std::filesystem::remove(dir / "out.bin");
    return decoded;
  }

  std::string textOf(const std::string& name) const {
    const Bytes bytes = readFile(name);
    return {bytes.begin(), bytes.end()};
  }
  // Every name in the test's folder and below it.
  Words names() const {
    Words all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
      all.push_back(entry.path().lexically_relative(dir).string());
    std::sort(all.begin(), all.end());
    return all;
  }

  static constexpr std::chrono::seconds kLimit{180};
};

}  // namespace preptest
