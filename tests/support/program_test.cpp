/*
 * Gives each test an empty folder and reset program state, and clears both afterwards, because
 * tests in one process share that state. Runs go through untilExit, which turns the program's exit
 * into a status. File names are taken relative to the folder.
 */
#include "support/program_test.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "app/program_state.h"
#include "console/keyboard_commands.h"

std::filesystem::path freshTestFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      "tarn-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "." + info->name();
  // Parameterized tests have slashes in their names, which would split the folder name into nested
  // folders.
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

ProgramTest::ProgramTest() : dir(freshTestFolder()) {
  resetProgramState();
  // Every question of the poll looks, so that a scripted key can come at any candidate.
  pollCountdown.questionsPerLook = 1;
}

ProgramTest::~ProgramTest() {
  resetProgramState();
  pollCountdown.questionsPerLook = kQuestionsPerLook;
  // With an error code, a failed removal does not throw out of the destructor, which would end the
  // test program.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

int ProgramTest::run(const std::vector<std::string>& words) {
  return untilExit([&] { runProgram(words); });
}

void ProgramTest::writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
  std::ofstream file(dir / name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> ProgramTest::readFile(const std::string& name) const {
  std::ifstream file(dir / name, std::ios::binary);
  // A file that cannot be opened reads as empty; exists() tells the two apart.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ProgramTest::rows(int first, int last) {
  std::vector<std::string> result;
  for (int r = first; r <= last; ++r) result.push_back(io->screen.rowText(r));
  return result;
}

namespace platform {

Events soundOf(const std::vector<std::pair<unsigned, unsigned>>& tones) {
  Events events;
  // For example, {440, 100}, {0, 50} gives tone on at 440, wait 100, tone off, wait 50.
  for (const auto& [hz, ms] : tones) {
    if (hz != 0) events.push_back(Event::toneOn(hz));
    events.push_back(Event::wait(ms));
    if (hz != 0) events.push_back(Event::toneOff());
  }
  return events;
}

}  // namespace platform
