/*
 * Runs the whole program on a test platform and checks what an operator would see and hear and
 * which files are left. The fixture writes a short recording; a test may queue typed input and
 * keys, then calls run() with the words of a command line. It reads the result from stdoutText,
 * from the screen rows or from the log of events, where the order of clock reads, output and tones
 * shows the order of the steps. A table at the end covers how elapsed ticks are written as
 * seconds.
 */
#include "app/run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/program_state.h"
#include "app/settings.h"
#include "support/program_test.h"
#include "terminal/alert_tape.h"
#include "tools/tape_frame.h"
#include "tools/tape_signal.h"
#include "tools/wave_file.h"

namespace {

// Trailing blanks count in stdoutText but not in rows(), which is why the screen test spells these
// lines out again.
const char* const kHeader =
    "    ПРОГРАММА ДЕКОДИРОВАНИЯ ФАЙЛОВ В ФОРМАТЕ ОС 'KARMINE (R)'\n"
    "            ESC - для отмены.      SPACE - DEBUG\n"
    "             P  - вкл/откл вывод   S     - STOP \n"
    "    --------------------- O P T I O N S -----------------------\n"
    "    [ DOS DEBUG FAST_IO ]\n"
    "    -----------------------------------------------------------\n";

const char* const kRule = "    -----------------------------------------------------------";
// Fits a run that decodes nothing and whose clock reads the same at start and end.
const char* const kSummary = "\nЗАПИСЬ ПРЕКРАЩЕНА\nДекодировано 0 байтов\nВремя работы = 0 сек.\n";

using platform::Event;
using platform::Events;

// A short recording with no sync byte: the run reads it to its end.
std::vector<std::uint8_t> someSignal() {
  // Forty waves of eight samples around the middle, 128, make 320 samples.
  std::vector<std::uint8_t> samples;
  for (int i = 0; i < 40; ++i)
    for (std::uint8_t s : {128, 160, 180, 160, 128, 96, 76, 96}) samples.push_back(s);
  return samples;
}

class RunTest : public ProgramTest {
 protected:
  RunTest() { writeFile("tape.wav", tapegen::waveFile(someSignal(), 11025)); }
};

TEST_F(RunTest, HeaderFilesAndSummaryOnStandardOutput) {
  // The status is 255 for a run that goes well too, so it does not tell success from failure; the
  // text and the files do.
  EXPECT_EQ(run({"IN=" + path("tape.wav"), "OUT=" + path("out.bin"), "NOMUSIC"}), 255);
  const std::string expected =
      std::string(kHeader) + "    Open input file: " + path("tape.wav") +
      "\n    Open output file: " + path("out.bin") + "\n    Переводим '" + path("tape.wav") +
      "' в файл '" + path("out.bin") + "' \n" + kRule +
      "\n\nЗАПИСЬ ПРЕКРАЩЕНА\nДекодировано 0 байтов\nВремя работы = 0 сек.\n";
  EXPECT_EQ(io->stdoutText, expected);
  EXPECT_TRUE(exists("out.bin"));
  // NOMUSIC drops the closing melody, and this recording raises no alert.
  EXPECT_TRUE(io->toneList().empty());
}

TEST_F(RunTest, HeaderFillsTheFirstTenRowsAndTheWindowStartsBelow) {
  // Short names, so that the translation line fits in 80 columns.
  std::filesystem::current_path(dir);
  io->stdoutOnScreen = true;
  // BEG=44 leaves out the header walk, so the window below the header holds only the summary.
  run({"IN=tape.wav", "OUT=o.bin", "NOMUSIC", "BEG=44"});
  EXPECT_EQ(rows(1, 10),
            (std::vector<std::string>{
                "    ПРОГРАММА ДЕКОДИРОВАНИЯ ФАЙЛОВ В ФОРМАТЕ ОС 'KARMINE (R)'",
                "            ESC - для отмены.      SPACE - DEBUG",
                "             P  - вкл/откл вывод   S     - STOP",
                "    --------------------- O P T I O N S -----------------------",
                "    [ DOS DEBUG FAST_IO ]", kRule, "    Open input file: tape.wav",
                "    Open output file: o.bin", "    Переводим 'tape.wav' в файл 'o.bin'", kRule}));
  EXPECT_EQ(io->screen.window().top, 11);
  EXPECT_EQ(io->screen.window().bottom, 24);
  // Row 11 is empty because the summary begins with a line break.
  EXPECT_EQ(rows(11, 15),
            (std::vector<std::string>{"", "ЗАПИСЬ ПРЕКРАЩЕНА", "Декодировано 0 байтов",
                                      "Время работы = 0 сек.", ""}));
  // The working folder belongs to the whole process, so it must not stay in this test's folder for
  // the tests that follow.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
}

TEST_F(RunTest, PromptsForAMissingInputName) {
  // Leading blanks are skipped and the name ends at the next one: the read event below holds the
  // blanks, the name and one blank, but not the rest of the line.
  io->setInput("  " + path("tape.wav") + " rest of the line\n");
  run({"OUT=" + path("out.bin"), "NOMUSIC"});
  // The typed text is not part of stdoutText, so the next message follows the prompt on the same
  // line.
  EXPECT_NE(io->stdoutText.find("-\n    Введите имя обрабатываемого файла:     Open input file: " +
                                path("tape.wav") + "\n"),
            std::string::npos)
      << io->stdoutText;
  EXPECT_EQ(settings.IN, path("tape.wav"));
  const std::size_t read = io->find(Event::Kind::StdinRead);
  ASSERT_LT(read, io->events.size());
  // The event before the read is looked at next, so the read must not be the first one.
  ASSERT_GT(read, 0u);
  EXPECT_TRUE(io->events[read - 1].text.ends_with("Введите имя обрабатываемого файла: "))
      << "the prompt shows before the read";
  EXPECT_EQ(io->events[read], Event::stdinRead("  " + path("tape.wav") + " "));
}

TEST_F(RunTest, EmptyInputAtThePromptFailsTheOpen) {
  // An IN without text asks for the name like an IN not given. No input is queued, so the open
  // gets an empty name and fails before the output is made.
  EXPECT_EQ(run({"IN=", "OUT=" + path("out.bin")}), 255);
  EXPECT_NE(io->stdoutText.find("файла: Error     Open input file: \n"), std::string::npos);
  EXPECT_FALSE(exists("out.bin"));
}

TEST_F(RunTest, MissingInputEndsBeforeTheOutputIsTouched) {
  // The output has content beforehand, so the test would notice if it were emptied before the
  // input is opened.
  writeFile("out.bin", {1, 2, 3});
  EXPECT_EQ(run({"IN=" + path("missing.wav"), "OUT=" + path("out.bin")}), 255);
  EXPECT_TRUE(io->stdoutText.ends_with("\nError     Open input file: " + path("missing.wav") +
                                       "\n    No such file or directory\n"));
  EXPECT_EQ(readFile("out.bin"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(io->toneList().empty());
}

TEST_F(RunTest, OutputThatCannotBeCreatedEndsTheRun) {
  EXPECT_EQ(run({"IN=" + path("tape.wav"), "OUT=" + path("no/such/dir/out.bin")}), 255);
  EXPECT_TRUE(io->stdoutText.ends_with(
      "    Open input file: " + path("tape.wav") + "\nError     Open output file: " +
      path("no/such/dir/out.bin") + "\n    No such file or directory\n"));
}

TEST_F(RunTest, TheRecordingIsNeverItsOwnOutput) {
  const auto original = readFile("tape.wav");
  // Comparing names would miss these two, which lead to the same file as tape.wav. Opening either
  // for output would empty the recording before it is read.
  std::filesystem::create_hard_link(dir / "tape.wav", dir / "link.wav");
  std::filesystem::create_symlink(dir / "tape.wav", dir / "sym.wav");
  for (const char* name : {"tape.wav", "link.wav", "sym.wav"}) {
    // The program's state is global, so a further run in the same test needs a reset.
    resetProgramState();
    io->stdoutText.clear();
    EXPECT_EQ(run({"IN=" + path("tape.wav"), std::string("OUT=") + path(name)}), 255);
    EXPECT_TRUE(io->stdoutText.ends_with("Error     Open output file: " + path(name) +
                                         "\n    The output file is the recording itself\n"))
        << name;
    EXPECT_EQ(readFile("tape.wav"), original) << name;
  }
}

TEST_F(RunTest, DefaultOutputInTheCurrentFolderIsEmptied) {
  std::filesystem::current_path(dir);
  // The old content shows that the file is emptied even by a run that decodes no byte.
  writeFile("decodinc.txt", {'o', 'l', 'd'});
  run({"IN=tape.wav", "BINARY", "NOMUSIC"});
  EXPECT_NE(io->stdoutText.find("    Open output file: decodinc.txt\n"), std::string::npos);
  EXPECT_TRUE(readFile("decodinc.txt").empty());
  std::filesystem::current_path(std::filesystem::temp_directory_path());
}

TEST_F(RunTest, ClosingMelodyFollowsTheSummary) {
  run({"IN=" + path("tape.wav"), "OUT=" + path("out.bin"), "NOSOUND"});
  const std::vector<std::pair<unsigned, unsigned>> melody = {
      {0, 200},    {1000, 100}, {900, 100},  {800, 100}, {1000, 100}, {2000, 100}, {800, 100},
      {2000, 100}, {800, 100},  {1000, 100}, {900, 100}, {800, 100},  {1000, 100}, {2000, 100}};
  // The clock read at the start of decoding, then at its end.
  const std::size_t end = io->find(Event::Kind::Clock, io->find(Event::Kind::Clock) + 1);
  // From the second clock read on, only the summary and the melody may follow, in that order.
  EXPECT_EQ(io->eventsFrom(end),
            (Events{Event::clock(0), Event::out(kSummary)} + platform::soundOf(melody)))
      << "NOSOUND does not silence the melody";
}

TEST_F(RunTest, PositiveBegSkipsTheHeaderWalk) {
  // 44 is the length of the WAVE header, so reading starts at the first sample and nothing is
  // written to the console.
  run({"IN=" + path("tape.wav"), "OUT=" + path("out.bin"), "BEG=44", "NOMUSIC"});
  EXPECT_EQ(io->consoleStream, "");
  EXPECT_EQ(settings.BEG, 44);
}

// The name takes the operator 5 s to type; a pause at the first candidate lasts until 10 s.
TEST_F(RunTest, ElapsedTimeCountsDecodingAlone) {
  io->setInput(path("tape.wav") + "\n", 5000);
  io->pressKey(0x1F73, 0, 3);  // s, at the first poll of decoding, after the two discards
  io->pressKey(platform::kKeyEnter, 10000);
  run({"OUT=" + path("out.bin"), "NOMUSIC", "NOSOUND", "BEG=44"});
  // Both keys must have been used, or there was no pause to measure.
  EXPECT_EQ(io->keysLeft(), 0u);
  // The run's clock starts at 5 s, after the typing, and ends at 10 s: the pause counts and the
  // typing does not.
  EXPECT_TRUE(io->stdoutText.ends_with("\nВремя работы = 5 сек.\n")) << io->stdoutText;
}

TEST_F(RunTest, RunClockStartsBetweenTheHeaderWalkAndDecoding) {
  io->setInput(path("tape.wav") + "\n", 5000);
  run({"OUT=" + path("out.bin"), "NOMUSIC"});
  const Events& log = io->events;
  const std::size_t start = io->find(Event::Kind::Clock);
  // The count is exact, so one more clock read or any event in between fails here, before the
  // entries are looked at.
  ASSERT_EQ(start + 4, log.size()) << "the start, the discard, the reading at the end, the summary";
  EXPECT_LT(io->find(Event::Kind::StdinRead), start);
  EXPECT_EQ(log[start - 1].kind, Event::Kind::Console);
  EXPECT_TRUE(log[start - 1].text.ends_with("---- ANALIZING DATA -----------------\r\n"))
      << "the header walk ends right before";
  // The clock runs at 18.2 ticks a second, so 5 s are 91 ticks.
  EXPECT_EQ(log[start], Event::clock(91)) << "5 s in, when the name had been typed";
  EXPECT_EQ(log[start + 1], Event::keysDiscarded(0));
  EXPECT_EQ(log[start + 2], Event::clock(91));
  EXPECT_EQ(log[start + 3], Event::out(kSummary));
}

// At the terminal, clearing the screen wipes the warnings before anyone reads them: they
// come again as the last lines of the run, also of one that ends at a refused file.
TEST_F(RunTest, WarningsWipedByTheClearedScreenAreTheLastLines) {
  const tapegen::Signal tape =
      tapegen::renderSignal(tapegen::frameBits(tapegen::makeFrame({'O', 'K'}, 5)), {});
  writeFile("tape.wav", tapegen::waveFile(tape.samples, 22050));
  io->stdoutOnScreen = true;
  const std::string warnings =
      "Incorrect parameter: 'NOMUSIK', ignoring\nIncorrect value: 'GL=5x', taken as 5\n"
      "Incorrect parameter: 'FOO←', ignoring\n";
  // On Linux /dev/full opens but refuses writes as if the disk were full, so the two bytes are
  // decoded and the failure is reported after the summary. GL=5x is taken as 5, the default, and
  // leaves the decoding unchanged.
  run({"IN=" + path("tape.wav"), "OUT=/dev/full", "NOMUSIK", "GL=5x", "FOO\x1b=1", "NOMUSIC"});
  EXPECT_TRUE(io->stdoutText.starts_with(warnings)) << io->stdoutText;
  EXPECT_TRUE(io->stdoutText.ends_with(
      "\nДекодировано 2 байтов\nВремя работы = 0 сек.\nОшибка записи в файл '/dev/full'\n" +
      warnings))
      << io->stdoutText;
  // The line break behind the last warning leaves row 24 empty, so the three warnings stand in the
  // rows above it.
  EXPECT_EQ(rows(21, 24), (std::vector<std::string>{"Incorrect parameter: 'NOMUSIK', ignoring",
                                                    "Incorrect value: 'GL=5x', taken as 5",
                                                    "Incorrect parameter: 'FOO←', ignoring", ""}));

  resetProgramState();
  io->clearHistory();
  run({"IN=" + path("missing.wav"), "NOMUSIK"});
  EXPECT_TRUE(
      io->stdoutText.ends_with("    No such file or directory\n"
                               "Incorrect parameter: 'NOMUSIK', ignoring\n"))
      << io->stdoutText;
}

TEST_F(RunTest, AnAlertAnsweredWithEscIsCountedBetweenTheWriteFailureAndTheWarnings) {
  writeFile("tape.wav", tapegen::waveFile(alertTape(10), 22050));
  io->stdoutOnScreen = true;
  // Esc answers the alert's question and ends the run, so that question is the last text on the
  // console.
  io->pressKey(platform::kKeyEsc, 100);  // while the alert's tone sounds
  EXPECT_EQ(run({"IN=" + path("tape.wav"), "OUT=/dev/full", "BINARY", "NOMUSIC", "FOO"}), 255);
  ASSERT_TRUE(io->consoleStream.ends_with("По адресу 3a7b(H) Продолжить...")) << io->consoleStream;
  // The closing line names the same address as the alert on the console, and the warning about FOO
  // still comes last.
  EXPECT_TRUE(
      io->stdoutText.ends_with(" сек.\nОшибка записи в файл '/dev/full'\n"
                               " Внимание: сигналов длинного периода: 1, первый по адресу 3a7b(H); "
                               "байты после него могут быть искажены\n"
                               "Incorrect parameter: 'FOO', ignoring\n"))
      << io->stdoutText;
}

TEST_F(RunTest, WarningsThatStillStandAreNotRepeated) {
  // stdoutOnScreen is not set here, so no cleared screen wipes the first warning, and the run must
  // end with the summary.
  run({"IN=" + path("tape.wav"), "OUT=" + path("out.bin"), "NOMUSIK", "NOMUSIC"});
  EXPECT_TRUE(io->stdoutText.starts_with("Incorrect parameter: 'NOMUSIK', ignoring\n    ПРОГРАММА"))
      << io->stdoutText;
  EXPECT_TRUE(io->stdoutText.ends_with(kSummary)) << io->stdoutText;
}

struct ElapsedCase {
  std::int32_t ticks;
  const char* shown;
};

class ElapsedTable : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTable, SixDecimalsWithoutTrailingZeros) {
  EXPECT_EQ(formatElapsed(GetParam().ticks), GetParam().shown);
}

// Ticks are divided by 18.2: 225 gives 12.362637, and 91 gives exactly 5, written without a point.
// A negative count keeps its sign.
INSTANTIATE_TEST_SUITE_P(Ticks, ElapsedTable,
                         ::testing::Values(ElapsedCase{0, "0"}, ElapsedCase{91, "5"},
                                           ElapsedCase{182, "10"}, ElapsedCase{1, "0.054945"},
                                           ElapsedCase{225, "12.362637"},
                                           ElapsedCase{1000, "54.945055"}, ElapsedCase{-91, "-5"}));

}  // namespace
