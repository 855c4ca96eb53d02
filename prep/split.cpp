/*
 * Names the recordings of the single files, finds the sample where each one starts, and copies a
 * range of samples into a new wave. A sample takes one byte here, so sample n lies at byte
 * kWaveHeaderBytes + n of the prepared recording. The positions in TapeFile count the header too,
 * which is why it is subtracted from them.
 */
#include "prep/split.h"

#include <algorithm>
#include <fstream>

#include "prep/wave_writer.h"

namespace prep {

std::string splitName(const std::string& output, std::size_t index) {
  const std::size_t slash = output.find_last_of('/');
  const std::size_t dot = output.find_last_of('.');
  // A dot in a directory's name starts no extension: "out.d/tape" with index 0 becomes
  // "out.d/tape-1.wav".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? output.substr(0, dot) : output;
  const std::string extension = hasExtension ? output.substr(dot) : ".wav";
  return stem + "-" + std::to_string(index + 1) + extension;
}

std::vector<std::int64_t> splitStarts(const std::vector<TapeFile>& files, double margin) {
  std::vector<std::int64_t> starts;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (k == 0) {
      starts.push_back(0);
      continue;
    }
    const std::int64_t leader = files[k].leaderStart - kWaveHeaderBytes;
    // With a margin of 1000, a leader at sample 50000 and the file before ending at 49500, this
    // gives 49501 and not 49000.
    starts.push_back(std::max<std::int64_t>(files[k - 1].end - kWaveHeaderBytes + 1,
                                            leader - static_cast<std::int64_t>(margin)));
  }
  return starts;
}

bool writePiece(const std::string& prepared, std::int64_t from, std::int64_t to,
                const std::string& name, std::uint32_t rate, std::string& error) {
  WaveWriter writer;
  if (!writer.create(name, rate)) return error = writer.error(), false;
  std::ifstream in(prepared, std::ios::binary);
  in.seekg(kWaveHeaderBytes + from);
  std::vector<char> block(1 << 16);
  for (std::int64_t left = to - from; left > 0 && in;) {
    // Capped at what is left, so nothing from `to` on is copied: 70000 bytes go as 65536 and 4464.
    const auto n = static_cast<std::streamsize>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
    in.read(block.data(), n);
    const auto got = in.gcount();
    writer.writeBytes(
        {reinterpret_cast<const std::uint8_t*>(block.data()), static_cast<std::size_t>(got)});
    left -= got;
  }
  if (in.bad()) return error = "cannot read '" + prepared + "'", false;
  if (!writer.close() || !writer.commit(name)) return error = writer.error(), false;
  return true;
}

}  // namespace prep
