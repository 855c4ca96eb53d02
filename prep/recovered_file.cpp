#include "prep/recovered_file.h"

#include <algorithm>
#include <filesystem>

#include "prep/core_trial.h"
#include "prep/text.h"

namespace prep {

RecoveredFile::RecoveredFile(const TapeFile& file, bool text) : onTape(&file) {
  // The header bytes and the translation are tarn's own.
  const CoreWriting tarn = coreWriting(text);
  const std::int32_t header = tarn.header;

  const Reading& reading = file.reading;
  std::vector<std::int32_t> lineEnds;  // bytes on the tape that gain a line feed
  for (std::int32_t i = header; i < reading.size(); ++i) {
    bytes.push_back(tarn.table[reading.bytes[static_cast<std::size_t>(i)]]);
    if (!text || bytes.back() != '\r') continue;
    bytes.push_back('\n');
    lineEnds.push_back(i);
  }

  const auto indexOf = [&](std::int32_t onTape) -> long {
    return std::max(std::min(onTape, reading.size()) - header, 0) +
           (std::lower_bound(lineEnds.begin(), lineEnds.end(), onTape) - lineEnds.begin());
  };
  for (const Flaw& flaw : file.doubts) {
    // There are several ways to see that an end is open: it is said once.
    const bool atAnEnd = flaw.doubt == Doubt::OpenStart || flaw.doubt == Doubt::OpenEnd;
    if (atAnEnd && has(flaw.doubt)) continue;
    const std::int32_t end = std::min(flaw.last, reading.size() - 1) + 1;
    const long first = indexOf(flaw.first);
    // A header byte is not written, but one that is wrong says the file may be another, or its
    // bytes shifted: the file is in doubt all the same.
    const bool inHeader = flaw.last < header;
    suspects.push_back({flaw.doubt, flaw.position, std::max(reading.positionOf(end), flaw.position),
                        first, std::max(indexOf(end) - first, 0L), inHeader, flaw.takes});
  }
}

bool RecoveredFile::has(Doubt doubt) const {
  return std::any_of(suspects.begin(), suspects.end(),
                     [&](const Suspect& s) { return s.doubt == doubt; });
}

std::string extractedName(std::size_t index, std::size_t count, bool text) {
  const int digits = std::max(2, static_cast<int>(std::to_string(count).size()));
  return printed("%0*zu.%s", digits, index + 1, text ? "txt" : "bin");
}

bool looksExtracted(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view number = name.substr(0, dot), extension = name.substr(dot + 1);
  return dot != std::string_view::npos && number.size() >= 2 &&
         std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         (extension == "bin" || extension == "txt");
}

// "tape.wav" with index 1 gives "tape-2.wav"; a name without an extension gets ".wav".
std::string splitName(const std::string& output, std::size_t index) {
  const std::string extension = std::filesystem::path(output).extension().string();
  return output.substr(0, output.size() - extension.size()) + "-" + std::to_string(index + 1) +
         (extension.empty() ? ".wav" : extension);
}

}  // namespace prep
