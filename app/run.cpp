#include "app/run.h"

#include <cerrno>
#include <cstdio>

#include "app/command_line.h"
#include "app/settings.h"
#include "console/keyboard_commands.h"
#include "console/sound.h"
#include "decoder/bit_recovery.h"
#include "decoder/decoder_state.h"
#include "decoder/extremum_search.h"
#include "decoder/sample_stream.h"
#include "output/assembler_state.h"
#include "output/output_file.h"
#include "output/translation_table.h"
#include "platform/open_result.h"
#include "platform/platform.h"
#include "platform/position.h"
#include "platform/run_end.h"
#include "wave/wave_header.h"

std::int32_t startTicks = 0;

namespace {

constexpr const char* kRule = "    -----------------------------------------------------------";

// File names longer than this are refused, never cut: a cut name could open another file.
constexpr std::size_t kMaxNameLength = 255;

// Opens a file whose name fits; a longer name is refused before any file is touched, as
// the system refuses one ("File name too long"). So is a name typed at the prompt with a
// zero byte in it, which no file name holds: the system would take the name as cut there,
// and open another file.
template <typename Open>
platform::OpenResult openNamed(const std::string& name, Open open) {
  if (name.size() > kMaxNameLength) return platform::OpenResult::failedWith(ENAMETOOLONG);
  if (name.find('\0') != std::string::npos) return platform::OpenResult::failedWith(EINVAL);
  return open();
}

void writeHeader() {
  platform::out("    ПРОГРАММА ДЕКОДИРОВАНИЯ ФАЙЛОВ В ФОРМАТЕ ОС 'KARMINE (R)'\n");
  platform::out("            ESC - для отмены.      SPACE - DEBUG\n");
  platform::out("             P  - вкл/откл вывод   S     - STOP \n");
  platform::out("    --------------------- O P T I O N S -----------------------\n");
  platform::out("    [ DOS DEBUG FAST_IO ]");
  platform::out("\n");
  platform::out(kRule);
  platform::outLineEnd();
}

void reportFileFault(const char* what, const std::string& name) {
  platform::out(what);
  platform::outName(name);
  platform::outLine("'");
}

// The summary reads the same for a damaged decoding and a good one: this line tells them apart.
void reportAlerts() {
  if (alertsShown.count == 0) return;
  platform::outPrintf(" Внимание: сигналов длинного периода: %ld, первый по адресу %x(H)",
                      static_cast<long>(alertsShown.count),
                      static_cast<unsigned>(alertsShown.firstPosition));
  platform::outLine("; байты после него могут быть искажены");
}

// The line that names the file; below a failed open, the reason.
void reportOpen(const platform::OpenResult& result, const char* what, const std::string& name) {
  if (!result) platform::out("Error ");
  platform::out(what);
  platform::outName(name);
  platform::outLineEnd();
  if (result) return;
  platform::out("    ");
  platform::outLine(platform::reasonOf(result));
}

// The warnings that the cleared screen has wiped are the last lines of every run that gets
// as far as the screen.
[[noreturn]] void endProcess() {
  repeatWarnings();
  platform::exitProcess(platform::kExitStatus);
}

}  // namespace

void runProgram(const std::vector<std::string>& words) {
  platform::Platform& p = platform::current();
  resetSettings();
  parseCommandLine(words);
  applySkipDefault();
  buildTranslationTable();
  flushKeys();
  p.clearScreen();
  writeHeader();

  if (settings.IN.empty()) {
    platform::out("    Введите имя обрабатываемого файла: ");
    // At the end of the input the name stays empty. One byte more than a name may hold
    // tells a name that is too long, however long the word.
    p.readWord(settings.IN, kMaxNameLength + 1);
  }
  if (settings.OUT.empty()) settings.OUT = "decodinc.txt";

  const platform::OpenResult input =
      openNamed(settings.IN, [] { return sampleStream.open(settings.IN); });
  reportOpen(input, "    Open input file: ", settings.IN);
  if (!input) endProcess();
  const platform::OpenResult output = openNamed(settings.OUT, [] {
    return outputFile.open(settings.OUT, sampleStream.device(), sampleStream.inode());
  });
  reportOpen(output, "    Open output file: ", settings.OUT);
  if (!output) {
    sampleStream.close();
    endProcess();
  }

  platform::out("    Переводим '");
  platform::outName(settings.IN);
  platform::out("' в файл '");
  platform::outName(settings.OUT);
  platform::out("' \n");
  platform::outLine(kRule);

  p.setWindow(1, 11, 80, 24);
  if (settings.BEG <= 0) readWaveHeader();
  startTicks = static_cast<std::int32_t>(p.ticks());
  flushKeys();
  sampleStream.clearState();
  p.decodingStarted();
  try {
    findFirstExtremum();
    runBitRecovery();
  } catch (const platform::RunEnd&) {
    finishRun();
  }
}

std::string formatElapsed(std::int32_t ticks) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(ticks) / platform::kTicksPerSecond);
  std::string result(text);
  if (result.find('.') != std::string::npos) {
    result.erase(result.find_last_not_of('0') + 1);
    if (result.back() == '.') result.pop_back();
  }
  return result;
}

void finishRun() {
  platform::Platform& p = platform::current();
  const std::int32_t elapsed = wrappingSub(static_cast<std::int32_t>(p.ticks()), startTicks);
  platform::outLineEnd();
  platform::outLine("ЗАПИСЬ ПРЕКРАЩЕНА");
  platform::outPrintf("Декодировано %ld байтов", static_cast<long>(byteCount));
  platform::outLineEnd();
  platform::out("Время работы = ");
  platform::out(formatElapsed(elapsed));
  platform::outLine(" сек.");
  if (settings.NOMUSIC == 0) playMelody(closingMelody);
  const bool inputFailed = sampleStream.readError();
  sampleStream.close();
  // A run that lost bytes must never pass for a good one.
  if (!outputFile.close()) reportFileFault("Ошибка записи в файл '", settings.OUT);
  if (inputFailed) reportFileFault("Ошибка чтения файла '", settings.IN);
  reportAlerts();
  endProcess();
}
