// tarn: recovers the files of KARMINE from sound recordings of their tapes.
#include <cstdio>
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/real_platform.h"

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  // Answered before the platform takes the terminal, whose screen begins in the top-left
  // corner: this line belongs where the shell's cursor stands.
  if (!words.empty() && words.front() == "--version") {
    std::puts("tarn " TARN_VERSION);
    return 0;
  }
  static platform::RealPlatform realPlatform;
  platform::install(realPlatform);
  runProgram(words);
}
