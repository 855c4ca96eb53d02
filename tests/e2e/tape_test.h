// Decoding whole recordings made by the tape-signal generator, as an operator runs tarn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/program_test.h"
#include "tools/tape_frame.h"
#include "tools/tape_signal.h"

namespace e2e {

using Bytes = std::vector<std::uint8_t>;

// The samples of a generated recording begin behind its 44-byte header.
inline constexpr std::int32_t kWaveHeader = 44;

class TapeTest : public ProgramTest {
 protected:
  // Records the frame into `name` in the test's folder.
  tapegen::Signal record(const tapegen::Frame& frame, const tapegen::Tape& tape = {},
                         const std::string& name = "tape.wav");

  // The file position of the turn that carries the last bit of the sync byte (`byte` -1)
  // or of byte `byte` of the payload: where the log line after that byte is headed.
  static std::int32_t endOf(const tapegen::Frame& frame, const tapegen::Signal& signal, long byte);

  // The words of a quiet run from tape.wav to out.bin, then `more`.
  std::vector<std::string> words(const std::vector<std::string>& more = {}) const;
};

// The head of a log line: a line break and a position in ten columns.
std::string logHead(std::int32_t position);

// What text mode writes with the log on: every carriage return followed by a line feed.
Bytes withLineFeeds(const Bytes& text);

// The summary's count line.
std::string countLine(long bytes);

// `count` bytes drawn from `alphabet` by a fixed seed, in lines of up to 60 ended by CR.
Bytes randomText(std::size_t count, const Bytes& alphabet, unsigned seed);
Bytes randomBytes(std::size_t count, unsigned seed);

}  // namespace e2e
