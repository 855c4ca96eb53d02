#include "prep/findings/recovered_file.h"

#include <algorithm>
#include <filesystem>

#include "prep/common/text.h"
#include "prep/wave/core_trial.h"

namespace prep {

namespace {

// The system's texts hold the 7-bit set's letters and signs (its Cyrillic capitals at 0x60 to
// 0x7E), tabs, and a carriage return alone at each line end. 0x7F carries no letter, and a line
// feed would be doubled in writing a text: a file with either is written byte for byte.
bool textByte(std::uint8_t byte) {
  return (byte >= 0x20 && byte <= 0x7E) || byte == '\r' || byte == '\t';
}

// Fewer bytes of text than this can be a binary file's just as well.
constexpr std::size_t kShortestText = 16;

// The suspects that touch or overlap, in the order of their bytes. A doubt that runs on to the
// file's end (bytes shifted or missing behind a lost bit) arises at its first byte: there it is
// a place, and it does not swallow the places behind it.
std::vector<Place> placesOf(const std::vector<Suspect>& suspects) {
  std::vector<std::size_t> order(suspects.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return suspects[a].byte < suspects[b].byte;
  });
  std::vector<Place> places;
  long reach = 0;  // behind the bytes of the last place
  for (const std::size_t i : order) {
    const Suspect& s = suspects[i];
    if (places.empty() || s.byte > reach)
      places.push_back({{}, {}, s.position, s.position, s.byte, 0, false, true});
    reach = std::max(reach, s.byte + (s.onward ? 1 : s.bytes));
    Place& place = places.back();
    place.suspects.push_back(i);
    if (std::find(place.doubts.begin(), place.doubts.end(), s.doubt) == place.doubts.end())
      place.doubts.push_back(s.doubt);
    place.position = std::min(place.position, s.position);
    place.end = std::max(place.end, s.onward ? s.position : s.end);
    place.bytes = std::max(place.bytes, s.byte + s.bytes - place.byte);
    place.onward |= s.onward;
    place.header &= s.header;
  }
  return places;
}

}  // namespace

bool isText(std::span<const std::uint8_t> tapeBytes) {
  const auto textHeader = static_cast<std::size_t>(coreWriting(true).header);
  const auto binaryHeader = static_cast<std::size_t>(coreWriting(false).header);
  if (tapeBytes.size() < textHeader + kShortestText) return false;
  // A text's header drops a byte that a binary file's keeps: were it a letter, it could be a
  // binary file's first, and writing the file as a text would lose it.
  for (std::size_t i = binaryHeader; i < textHeader; ++i)
    if (textByte(tapeBytes[i])) return false;
  const auto body = tapeBytes.subspan(textHeader);
  return std::all_of(body.begin(), body.end(), textByte) &&
         std::find(body.begin(), body.end(), '\r') != body.end();
}

RecoveredFile::RecoveredFile(const TapeFile& file, bool text) : onTape(&file), text(text) {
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
  decoded = bytes.size() - lineEnds.size();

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
                        first, std::max(indexOf(end) - first, 0L), inHeader,
                        flaw.last == Flaw::kToTheEnd, flaw.takes});
  }
  places = placesOf(suspects);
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

std::string splitName(const std::string& output, std::size_t index) {
  const std::string extension = std::filesystem::path(output).extension().string();
  return output.substr(0, output.size() - extension.size()) + "-" + std::to_string(index + 1) +
         (extension.empty() ? ".wav" : extension);
}

}  // namespace prep
