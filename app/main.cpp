// tarn: recovers the files of KARMINE from sound recordings of their tapes.
#include <string>
#include <vector>

#include "app/run.h"
#include "platform/real_platform.h"

int main(int argc, char** argv) {
  static platform::RealPlatform realPlatform;
  platform::install(realPlatform);
  runProgram(std::vector<std::string>(argv + 1, argv + argc));
}
