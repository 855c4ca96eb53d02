// The example tape that the build records, extracted with the command of the README's Quick
// start, as a person runs it in a fresh clone.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

#include "prep/tapeprep_test.h"

namespace preptest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCommand = "./build/prep/tapeprep --extract=files build/examples/tape.wav";

// The last command of the first line of the Quick start that runs tapeprep.
std::string quickStartCommand() {
  std::ifstream readme(TARN_README);
  bool inQuickStart = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("## ")) inQuickStart = line == "## Quick start";
    if (inQuickStart && line.find("tapeprep") != std::string::npos) {
      const std::size_t last = line.rfind("&& ");
      return last == std::string::npos ? line : line.substr(last + 3);
    }
  }
  return "";
}

Bytes contentsOf(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ExampleTape : public TapeprepTest {};

TEST_F(ExampleTape, GivesAPersonOneCleanFileAndOneSuspectAsTheReadmeSays) {
  ASSERT_EQ(quickStartCommand(), kCommand);
  fs::create_directory_symlink(TARN_BUILD_DIR, dir / "build");
  const BatchResult run = shell(kCommand);
  EXPECT_EQ(run.status, 3) << run.err;

  // The rows of the report's tables: a file's number and further on its verdict, and a
  // place's number, where it lies and the bytes it holds.
  std::map<int, std::string> verdicts;
  std::vector<std::pair<std::size_t, std::size_t>> places;
  const std::regex file(R"(^ +([0-9]+) .* (clean|suspect)( .*)?$)");
  const std::regex place(R"(^ +[0-9]+ +[0-9:.]+ +[0-9]+ +([0-9]+)(-([0-9]+))? .*$)");
  std::istringstream report(run.err);
  for (std::string line; std::getline(report, line);) {
    if (std::smatch match; std::regex_match(line, match, file))
      verdicts.emplace(std::stoi(match[1]), match[2]);
    else if (std::regex_match(line, match, place))
      places.emplace_back(std::stoul(match[1]), std::stoul(match[match[3].matched ? 3 : 1]));
  }
  EXPECT_EQ(verdicts, (std::map<int, std::string>{{1, "suspect"}, {2, "clean"}})) << run.err;
  EXPECT_NE(run.err.find("1 of 2 files is suspect"), std::string::npos) << run.err;

  Words written;
  for (const auto& entry : fs::directory_iterator(dir / "files"))
    written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (Words{"01.txt", "02.bin"})) << run.err;
  EXPECT_EQ(contentsOf(dir / "files/02.bin"), contentsOf(TARN_EXAMPLES "/greeting.bin"));

  // The letter as text mode writes it: every byte that came out wrong lies in a place the
  // report names, and the README's reader finds one there.
  Bytes letter;
  for (const std::uint8_t byte : contentsOf(TARN_EXAMPLES "/letter.txt")) {
    if (byte == '\n') letter.push_back('\r');
    letter.push_back(byte);
  }
  const Bytes extracted = contentsOf(dir / "files/01.txt");
  ASSERT_EQ(extracted.size(), letter.size());
  std::size_t wrong = 0;
  for (std::size_t at = 0; at < letter.size(); ++at) {
    if (extracted[at] == letter[at]) continue;
    ++wrong;
    EXPECT_TRUE(std::any_of(places.begin(), places.end(),
                            [at](const auto& p) { return p.first <= at && at <= p.second; }))
        << "byte " << at << " is wrong outside the places in doubt:\n"
        << run.err;
  }
  EXPECT_EQ(wrong, 1u);
}

}  // namespace
}  // namespace preptest
