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

  // The rows of the report's table: a file's number, and further on its verdict.
  std::map<int, std::string> verdicts;
  const std::regex row(R"(^ +([0-9]+) .* (clean|suspect)( .*)?$)");
  std::istringstream report(run.err);
  for (std::string line; std::getline(report, line);)
    if (std::smatch match; std::regex_match(line, match, row))
      verdicts.emplace(std::stoi(match[1]), match[2]);
  EXPECT_EQ(verdicts, (std::map<int, std::string>{{1, "suspect"}, {2, "clean"}})) << run.err;
  EXPECT_NE(run.err.find("1 of 2 files is suspect"), std::string::npos) << run.err;

  Words written;
  for (const auto& entry : fs::directory_iterator(dir / "files"))
    written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  ASSERT_EQ(written.size(), 2u) << run.err;
  EXPECT_TRUE(written[0].starts_with("01.")) << written[0];
  EXPECT_EQ(written[1], "02.bin");
  EXPECT_EQ(contentsOf(dir / "files/02.bin"), contentsOf(TARN_EXAMPLES "/greeting.bin"));
}

}  // namespace
}  // namespace preptest
