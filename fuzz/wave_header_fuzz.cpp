// The wave-header walk on arbitrary bytes: it must end, never read outside a buffer, show
// only glyphs, and leave the start position inside the file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/program_state.h"
#include "app/settings.h"
#include "decoder/sample_stream.h"
#include "fuzz/fuzz_support.h"
#include "platform/run_end.h"
#include "platform/test_platform.h"
#include "support/program_test.h"
#include "wave/wave_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile recording("recording");
  recording.assign(data, size);

  resetProgramState();
  platform::ScopedTestPlatform io;
  io->setWindow(1, 11, 80, 24);
  if (!sampleStream.open(recording.name())) std::abort();
  try {
    readWaveHeader();
  } catch (const platform::RunEnd&) {
    std::fprintf(stderr, "the header walk ended the run\n");
    std::abort();
  } catch (const platform::ProcessExit&) {
    std::fprintf(stderr, "the header walk ended the process\n");
    std::abort();
  }
  // The walk never moves back and never past the end: the start lies within the file.
  if (settings.BEG < 0 || static_cast<std::size_t>(settings.BEG) > size) {
    std::fprintf(stderr, "start position %ld outside a file of %zu bytes\n",
                 static_cast<long>(settings.BEG), size);
    std::abort();
  }
  fuzz::checkOnlyGlyphs(io->consoleStream, io->stdoutText);
  resetProgramState();
  return 0;
}
