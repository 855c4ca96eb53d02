// A test of the whole program on the test platform: fresh program state, a folder of its
// own for the files, and runs that end in the exit instead of ending the test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "platform/run_end.h"
#include "platform/test_platform.h"

// A fresh, empty folder for the running test, named after the process and the test: the
// suites of two builds may run at the same time. The test removes it when it ends.
std::filesystem::path freshTestFolder();

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  ~ProgramTest() override;

  // Runs the entry routine with the words; returns the exit status.
  int run(const std::vector<std::string>& words);
  // Runs a function of the program until it ends the process; returns the exit status,
  // or -1 when it returned. The end of a decoding run is answered as the run sequence
  // answers it.
  template <typename Function>
  int untilExit(Function function) {
    try {
      try {
        function();
      } catch (const platform::RunEnd&) {
        finishRun();
      }
    } catch (const platform::ProcessExit& exit) {
      return exit.status;
    }
    return -1;
  }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
  std::vector<std::uint8_t> readFile(const std::string& name) const;
  bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }

  // The rows of the virtual screen, from `first` to `last`, trailing blanks removed.
  std::vector<std::string> rows(int first, int last);

  std::filesystem::path dir;
  platform::ScopedTestPlatform io;
};

namespace platform {

using Events = std::vector<Event>;

inline Events operator+(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The events that sound tones and rests, (Hz, ms) each, (0, ms) a rest: a rest waits, a
// tone starts, waits and stops.
Events soundOf(const std::vector<std::pair<unsigned, unsigned>>& tones);

}  // namespace platform
