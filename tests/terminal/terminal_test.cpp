// The real program at a real terminal: tarn runs in a shell inside a pseudo-terminal of
// 80 x 25 (a detached terminal multiplexer), keys are typed into it, and the screen is
// read back as the operator would see it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_descriptor.h"
#include "support/batch_run.h"
#include "support/program_test.h"
#include "terminal/alert_tape.h"
#include "tools/wave_file.h"

namespace {

using Screen = std::vector<std::string>;
using namespace std::chrono_literals;

std::string quoted(const std::string& word) {
  std::string result = "'";
  for (const char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

std::string commandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;)
      output.append(block, n);
    ::pclose(pipe);
  }
  return output;
}

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A shell at a terminal of 80 x 25, on a server of its own.
class Terminal {
 public:
  explicit Terminal(const std::filesystem::path& dir) : socket_((dir / "tmux").string()) {
    const std::string shell =
        "env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 TERM=screen HISTFILE=/dev/null "
        "PS1='$ ' bash --norc --noprofile";
    started_ = run("-f /dev/null new-session -d -x 80 -y 25 -s e2e -c " + quoted(dir.string()) +
                   " " + quoted(shell) + " \\; set-option -g status off");
  }

  ~Terminal() { run("kill-server"); }

  bool started() const { return started_; }

  // A command line typed at the shell prompt, with Enter.
  void type(const std::string& line) {
    literal(line);
    run("send-keys -t e2e Enter");
  }

  // Bytes as the terminal sends them for keys, in one piece.
  void literal(const std::string& bytes) { run("send-keys -t e2e -l " + quoted(bytes)); }

  // A key by its name: "C-c", "Escape".
  void key(const std::string& name) { run("send-keys -t e2e " + name); }

  // The terminal takes another size, as when the operator resizes its window.
  void resize(int columns, int rows) {
    run("resize-window -t e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

  Screen screen() {
    const std::string text = commandOutput(tmux("capture-pane -p -t e2e"));
    Screen rows;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      rows.push_back(text.substr(start, end - start));
    rows.resize(25);
    return rows;
  }

  // Reads the screen until the condition holds; the screen last read either way.
  Screen waitUntil(const std::function<bool(const Screen&)>& condition) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    Screen rows = screen();
    while (!condition(rows) && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(20ms);
      rows = screen();
    }
    return rows;
  }

  // The process that runs in the shell now (tarn), or 0.
  pid_t foregroundChild() {
    const std::string shell = commandOutput(tmux("display-message -p -t e2e '#{pane_pid}'"));
    std::ifstream children("/proc/" + std::to_string(std::stoi(shell)) + "/task/" +
                           std::to_string(std::stoi(shell)) + "/children");
    long pid = 0;
    return children >> pid ? static_cast<pid_t>(pid) : 0;
  }

  void hangUp() { run("kill-server"); }

 private:
  std::string tmux(const std::string& arguments) const {
    return "env -u TMUX tmux -S " + quoted(socket_) + " " + arguments;
  }
  bool run(const std::string& arguments) const {
    return std::system((tmux(arguments) + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::string socket_;
  bool started_ = false;
};

// The state letter of the process (R, S, T, Z, ...), or 0 when it is gone.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : 0;
}

// Whether the process is alive: neither gone nor ended and waiting to be collected.
bool running(pid_t pid) {
  const char state = processState(pid);
  return state != 0 && state != 'Z';
}

// Looks again and again, for up to 20 s, until the condition holds; whether it does.
bool eventually(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + 20s;
  while (!condition() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(20ms);
  return condition();
}

// The first `columns` characters of a row, as a terminal that narrow shows them.
std::string leftPart(const std::string& row, std::size_t columns) {
  std::size_t end = 0;
  for (std::size_t shown = 0; end < row.size() && shown < columns; ++shown) do
      ++end;
    while (end < row.size() && (static_cast<unsigned char>(row[end]) & 0xC0) == 0x80);
  std::string part = row.substr(0, end);
  part.erase(part.find_last_not_of(' ') + 1);
  return part;
}

std::optional<int> rowWith(const Screen& rows, const std::string& text, int from = 0) {
  for (int r = from; r < static_cast<int>(rows.size()); ++r)
    if (rows[r].find(text) != std::string::npos) return r;
  return std::nullopt;
}

bool shows(const Screen& rows, const std::string& text) { return rowWith(rows, text).has_value(); }

std::function<bool(const Screen&)> showing(const std::string& text) {
  return [text](const Screen& rows) { return shows(rows, text); };
}

class TerminalTest : public ProgramTest {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    recordAlertTape(50000);
    terminal.emplace(dir);
    ASSERT_TRUE(terminal->started());
  }

  void recordAlertTape(int bytesAfterAlert) {
    writeFile("tape.wav", tapegen::waveFile(alertTape(bytesAfterAlert), 11025));
  }

  // The command line of a quiet run of tape.wav into out.bin.
  static std::string tarnRun(const std::string& extraWords = "") {
    return std::string(TARN_BINARY) + " IN=tape.wav OUT=out.bin BINARY=1 NOSOUND=1 NOMUSIC=1" +
           extraWords;
  }

  // Starts tarn at the shell and waits for its long-period alert.
  Screen startAtAlert(const std::string& extraWords = "",
                      const std::string& then = "; echo status=$?") {
    terminal->type(tarnRun(extraWords) + then);
    Screen rows = terminal->waitUntil(showing("Продолжить..."));
    EXPECT_TRUE(shows(rows, "Продолжить...")) << dump(rows);
    return rows;
  }

  // Waits for the shell's echo of the exit status, on a row of its own (the command typed
  // may stand on the screen too).
  Screen waitForExit() {
    auto statusRow = [](const std::string& row) { return row.starts_with("status="); };
    Screen rows = terminal->waitUntil(
        [&](const Screen& screen) { return std::any_of(screen.begin(), screen.end(), statusRow); });
    EXPECT_TRUE(std::find(rows.begin(), rows.end(), "status=255") != rows.end()) << dump(rows);
    return rows;
  }

  // The shell's terminal is as the program found it: line editing with echo, and the
  // whole screen scrolling.
  void expectTerminalRestored() {
    // The answer is awaited on a row of its own: the typed command holds the same words.
    terminal->type(
        "clear; echo \"modes=$(stty -a | tr ' ;' '\\n\\n' | grep -x -e icanon -e echo -e isig | "
        "tr '\\n' ' ')\"");
    Screen rows = terminal->waitUntil([](const Screen& screen) {
      return std::any_of(screen.begin(), screen.end(),
                         [](const std::string& row) { return row.starts_with("modes="); });
    });
    EXPECT_TRUE(shows(rows, "modes=isig icanon echo")) << dump(rows);
    // With the scrolling region still set, rows 1 to 10 would keep their lines.
    terminal->type("seq 1 40");
    rows = terminal->waitUntil([](const Screen& screen) { return screen[23] == "40"; });
    EXPECT_EQ(rows[0], "17") << dump(rows);
    EXPECT_EQ(rows[23], "40") << dump(rows);
  }

  std::string textOf(const std::string& name) const {
    const std::vector<std::uint8_t> bytes = readFile(name);
    return std::string(bytes.begin(), bytes.end());
  }

  // The summary's count line, as standard output has it.
  static std::string countLine(std::size_t bytes) {
    return "Декодировано " + std::to_string(bytes) + " байтов\n";
  }

  static std::string dump(const Screen& rows) {
    std::string text = "screen:\n";
    for (std::size_t r = 0; r < rows.size(); ++r)
      text += std::to_string(r + 1) + "|" + rows[r] + "\n";
    return text;
  }

  std::optional<Terminal> terminal;
};

TEST_F(TerminalTest, HeaderAndWindowAreLaidOutAndEscAtTheAlertEndsTheRun) {
  const Screen rows = startAtAlert();
  const Screen header = {"    ПРОГРАММА ДЕКОДИРОВАНИЯ ФАЙЛОВ В ФОРМАТЕ ОС 'KARMINE (R)'",
                         "            ESC - для отмены.      SPACE - DEBUG",
                         "             P  - вкл/откл вывод   S     - STOP",
                         "    --------------------- O P T I O N S -----------------------",
                         "    [ DOS DEBUG FAST_IO ]",
                         "    -----------------------------------------------------------",
                         "    Open input file: tape.wav",
                         "    Open output file: out.bin",
                         "    Переводим 'tape.wav' в файл 'out.bin'",
                         "    -----------------------------------------------------------"};
  EXPECT_EQ(Screen(rows.begin(), rows.begin() + 10), header) << dump(rows);
  // The window: the end of the header walk, the log, the alert; row 25 stays free.
  const auto analysing = rowWith(rows, "------------------ ANALIZING DATA -----------------");
  ASSERT_TRUE(analysing) << dump(rows);
  EXPECT_GE(*analysing, 10);
  EXPECT_EQ(rows[*analysing + 2], "         0:   01 09 0F 17 1D 25 2B 33 39 41 47 4F 55 5D 63 6B")
      << dump(rows);
  const auto alert = rowWith(rows, "Ошибка Длинный период при поиске начала Minimum");
  ASSERT_TRUE(alert) << dump(rows);
  EXPECT_EQ(rows[*alert - 1], "     13297:   E1 E9 EF F7 FD 05 0B 13") << dump(rows);
  EXPECT_EQ(rows[*alert + 1], "По адресу 3a7b(H) Продолжить...") << dump(rows);
  EXPECT_EQ(rows[24], "") << dump(rows);

  terminal->key("Escape");
  const Screen end = waitForExit();
  const auto summary = rowWith(end, "ЗАПИСЬ ПРЕКРАЩЕНА");
  ASSERT_TRUE(summary) << dump(end);
  EXPECT_EQ(end[*summary + 1], "Декодировано 40 байтов") << dump(end);
  const std::string& elapsed = end[*summary + 2];
  ASSERT_EQ(elapsed.rfind("Время работы = ", 0), 0u) << dump(end);
  // At a terminal the alert tone holds the run for its 300 ms before the prompt shows,
  // whether the speaker sounds it or, in a build without a sound library, is silent.
  EXPECT_GE(std::stod(elapsed.substr(std::string("Время работы = ").size())), 0.27) << elapsed;
  // The line about the alert takes two rows; the cursor was left below the text.
  EXPECT_EQ(
      Screen(end.begin() + *summary + 3, end.begin() + *summary + 6),
      (Screen{" Внимание: сигналов длинного периода: 1, первый по адресу 3a7b(H); байты после н",
              "его могут быть искажены", "status=255"}))
      << dump(end);
  EXPECT_EQ(Screen(end.begin(), end.begin() + 10), header) << dump(end);
  EXPECT_EQ(readFile("out.bin"), payload(kBytesBeforeAlert));
  expectTerminalRestored();
}

// Clearing the screen wipes the warnings of the command line before anyone reads them: at
// the terminal they come again as the last lines, below the summary or below a refused
// file. Written elsewhere, they stand where they were written, once.
TEST_F(TerminalTest, WarningsWipedByTheClearedScreenComeAgainAtTheEnd) {
  startAtAlert(" NOMUSIK $'FOO\\a'");  // the shell makes a bell of it
  terminal->key("Escape");
  Screen rows = waitForExit();
  const auto summary = rowWith(rows, "ЗАПИСЬ ПРЕКРАЩЕНА");
  ASSERT_TRUE(summary) << dump(rows);
  EXPECT_EQ(Screen(rows.begin() + *summary + 4, rows.begin() + *summary + 8),
            (Screen{"его могут быть искажены", "Incorrect parameter: 'NOMUSIK', ignoring",
                    "Incorrect parameter: 'FOO•', ignoring", "status=255"}))
      << dump(rows);

  // Each run is awaited by its own answer, which its typed command does not hold.
  terminal->type("clear; " + std::string(TARN_BINARY) + " IN=missing.wav NOMUSIK; echo refused=$?");
  rows = terminal->waitUntil(showing("refused=255"));
  const auto refused = rowWith(rows, "Error     Open input file: missing.wav");
  ASSERT_TRUE(refused) << dump(rows);
  EXPECT_EQ(Screen(rows.begin() + *refused + 1, rows.begin() + *refused + 4),
            (Screen{"    No such file or directory", "Incorrect parameter: 'NOMUSIK', ignoring",
                    "refused=255"}))
      << dump(rows);

  terminal->type("clear; " + std::string(TARN_BINARY) +
                 " IN=tape.wav OUT=out.bin BINARY=1 NOSOUND=1 NOMUSIC=1 NOMUSIK >log.txt; "
                 "echo redirected=$?");
  ASSERT_TRUE(shows(terminal->waitUntil(showing("Продолжить...")), "Продолжить..."));
  terminal->key("Escape");
  ASSERT_TRUE(shows(terminal->waitUntil(showing("redirected=255")), "redirected=255"));
  std::ifstream logFile(dir / "log.txt");
  const std::string log{std::istreambuf_iterator<char>(logFile), {}};
  EXPECT_TRUE(log.starts_with("Incorrect parameter: 'NOMUSIK', ignoring\n    ПРОГРАММА")) << log;
  EXPECT_EQ(log.find("Incorrect parameter", 1), std::string::npos) << log;
  EXPECT_TRUE(log.ends_with(" искажены\n")) << log;
}

TEST_F(TerminalTest, VersionIsWrittenWhereTheShellsCursorStands) {
  terminal->type("clear; echo above; " + std::string(TARN_BINARY) + " --version; echo status=$?");
  const Screen rows = terminal->waitUntil(showing("status=0"));
  EXPECT_EQ(Screen(rows.begin(), rows.begin() + 3),
            (Screen{"above", "tarn " TARN_VERSION, "status=0"}))
      << dump(rows);
}

// Keys typed while the program waits stay in order and come one per poll; the escape
// sequence of a cursor or function key is one key, never an ESC; a Cyrillic letter is
// its code of the tape's page.
TEST_F(TerminalTest, KeysTypedAheadAreEchoedOneByOneAndOnlyEscEndsTheRun) {
  startAtAlert();
  terminal->literal("xs");  // answers the alert, then pauses the decoding
  Screen rows = terminal->waitUntil(showing("[STOP]"));
  ASSERT_TRUE(shows(rows, "[KEY s][STOP]")) << dump(rows);

  // The first key ends the pause unseen; ESC during the pause only resumes.
  terminal->literal(
      "\x1b"
      "\x1b[A"
      "Ж"
      "\x1bOP"
      "\x13\x1a\x1c"  // Ctrl+S, Ctrl+Z and Ctrl+\ here are keys, not flow control or signals
      "\x1b\x1b");
  rows = waitForExit();
  const auto arrow = rowWith(rows, "[KEY р]");  // 0xE0, the character of a cursor key
  ASSERT_TRUE(arrow) << dump(rows);
  EXPECT_EQ(rows[*arrow + 1], "[KEY Ж]") << dump(rows);
  EXPECT_EQ(rows[*arrow + 2], "[KEY  ]") << dump(rows);  // F1: character 0, a blank
  EXPECT_EQ(rows[*arrow + 3], "[KEY ‼]") << dump(rows);
  EXPECT_EQ(rows[*arrow + 4], "[KEY →]") << dump(rows);
  EXPECT_EQ(rows[*arrow + 5], "[KEY ∟]") << dump(rows);
  EXPECT_EQ(rows[*arrow + 6], "[KEY ←]") << dump(rows);  // ESC, shown as its glyph
  EXPECT_EQ(rows[*arrow + 7], "ЗАПИСЬ ПРЕКРАЩЕНА") << dump(rows);
  const auto count = rowWith(rows, "Декодировано ");
  ASSERT_TRUE(count) << dump(rows);
  const std::size_t written = readFile("out.bin").size();
  EXPECT_EQ(rows[*count], "Декодировано " + std::to_string(written) + " байтов") << dump(rows);
  EXPECT_GE(written, static_cast<std::size_t>(kBytesBeforeAlert));
  EXPECT_LT(written, 1000u);  // far from the end of the recording
  expectTerminalRestored();
}

// The number is read in the terminal's line mode, with its echo; the decoding goes on from
// there in step, so the recording is read again from its start.
TEST_F(TerminalTest, JumpPromptIsReadWithEchoAndHonoured) {
  startAtAlert();
  terminal->literal("xg");
  Screen rows = terminal->waitUntil(showing("Введите адрес перехода после считаной единицы:"));
  ASSERT_TRUE(shows(rows, "[KEY g]")) << dump(rows);
  terminal->literal("0x2C");
  rows = terminal->waitUntil(showing("единицы: 0x2C"));
  EXPECT_TRUE(shows(rows, "Введите адрес перехода после считаной единицы: 0x2C")) << dump(rows);
  terminal->key("Enter");
  // Decoding reaches the same fault again.
  rows = terminal->waitUntil([](const Screen& screen) {
    const auto prompt = rowWith(screen, "единицы: 0x2C");
    return prompt && rowWith(screen, "Продолжить...", *prompt);
  });
  terminal->key("Escape");
  rows = waitForExit();
  std::vector<std::uint8_t> expected = payload(kBytesBeforeAlert);
  expected.insert(expected.end(), 32, 0x00);
  expected.push_back(0xE6);
  expected.insert(expected.end(), 4, 0x00);
  const std::vector<std::uint8_t> again = payload(kBytesBeforeAlert);
  expected.insert(expected.end(), again.begin(), again.end());
  EXPECT_TRUE(shows(rows, "Декодировано 117 байтов")) << dump(rows);
  EXPECT_EQ(readFile("out.bin"), expected);
  expectTerminalRestored();
}

TEST_F(TerminalTest, CtrlCDuringThePauseEndsTheRunThroughItsSummary) {
  startAtAlert();
  terminal->literal("xs");
  ASSERT_TRUE(shows(terminal->waitUntil(showing("[STOP]")), "[STOP]"));
  terminal->key("C-c");
  const Screen rows = waitForExit();
  const auto summary = rowWith(rows, "ЗАПИСЬ ПРЕКРАЩЕНА");
  ASSERT_TRUE(summary) << dump(rows);
  const std::vector<std::uint8_t> written = readFile("out.bin");
  EXPECT_EQ(rows[*summary + 1], "Декодировано " + std::to_string(written.size()) + " байтов")
      << dump(rows);
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + kBytesBeforeAlert),
            payload(kBytesBeforeAlert));
  EXPECT_FALSE(shows(rows, "^C")) << dump(rows);
  expectTerminalRestored();
}

TEST_F(TerminalTest, TerminationAtTheAlertEndsTheRunThroughItsSummary) {
  startAtAlert();
  const pid_t tarn = terminal->foregroundChild();
  ASSERT_GT(tarn, 0);
  ASSERT_EQ(::kill(tarn, SIGTERM), 0);
  const Screen rows = waitForExit();
  EXPECT_TRUE(shows(rows, "Декодировано 40 байтов")) << dump(rows);
  EXPECT_EQ(readFile("out.bin"), payload(kBytesBeforeAlert));
  expectTerminalRestored();
}

// The terminal goes away under a running decoder: what was decoded is still written out.
TEST_F(TerminalTest, HangUpKeepsWhatWasDecoded) {
  startAtAlert();
  const pid_t tarn = terminal->foregroundChild();
  ASSERT_GT(tarn, 0);
  terminal->hangUp();
  EXPECT_TRUE(eventually([&] { return !running(tarn); }));
  EXPECT_EQ(readFile("out.bin"), payload(kBytesBeforeAlert));
}

// Keys typed right behind the name at the prompt, while the header walk runs, never reach
// the decoder: the walk stops at the first and uses it up, the rest are thrown away before
// decoding starts, a lone ESC among them, which would otherwise end the run at the alert.
TEST_F(TerminalTest, KeysTypedBeforeDecodingNeverReachTheDecoder) {
  terminal->type(std::string(TARN_BINARY) +
                 " OUT=out.bin BINARY=1 NOSOUND=1 NOMUSIC=1; echo status=$?");
  Screen rows = terminal->waitUntil(showing("Введите имя обрабатываемого файла:"));
  ASSERT_TRUE(shows(rows, "Введите имя обрабатываемого файла:")) << dump(rows);
  terminal->literal(
      "tape.wav\r"
      "pxs\x1b");
  rows = terminal->waitUntil(showing("Продолжить..."));
  ASSERT_TRUE(shows(rows, "Продолжить...")) << dump(rows);
  EXPECT_TRUE(shows(rows, "         0:   01 09 0F 17 1D 25 2B 33 39 41 47 4F 55 5D 63 6B"))
      << "the log is on" << dump(rows);
  terminal->literal("xs");  // answers the alert, then pauses the decoding
  rows = terminal->waitUntil(showing("[STOP]"));
  const auto pause = rowWith(rows, "[KEY s][STOP]");
  ASSERT_TRUE(pause) << "the alert still waited for its answer" << dump(rows);
  EXPECT_EQ(rowWith(rows, "[KEY"), pause) << "no key came before" << dump(rows);
  terminal->key("C-c");
  rows = waitForExit();
  const std::vector<std::uint8_t> written = readFile("out.bin");
  ASSERT_GE(written.size(), static_cast<std::size_t>(kBytesBeforeAlert));
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + kBytesBeforeAlert),
            payload(kBytesBeforeAlert));
  expectTerminalRestored();
}

// Before decoding an interrupt ends the process at once, with the terminal as it was.
TEST_F(TerminalTest, CtrlCAtTheFileNamePromptEndsTheProcess) {
  terminal->type(std::string(TARN_BINARY) + " NOSOUND=1; echo status=$?");
  Screen rows = terminal->waitUntil(showing("Введите имя обрабатываемого файла:"));
  ASSERT_TRUE(shows(rows, "Введите имя обрабатываемого файла:")) << dump(rows);
  terminal->literal("tape");
  terminal->key("C-c");
  rows = waitForExit();
  EXPECT_FALSE(shows(rows, "ЗАПИСЬ ПРЕКРАЩЕНА")) << dump(rows);
  EXPECT_FALSE(exists("decodinc.txt"));
  expectTerminalRestored();
}

// What a batch run decodes from the recording: the file that a run at the terminal must
// write as well.
std::vector<std::uint8_t> decodedInBatch(const std::filesystem::path& dir) {
  const BatchResult batch =
      runBatch({"IN=tape.wav", "OUT=batch.bin", "BINARY=1", "NOSOUND=1", "NOMUSIC=1"}, dir);
  EXPECT_EQ(batch.status, 255);
  std::ifstream file(dir / "batch.bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The terminal resizes, larger and smaller and back, which resets its scrolling region: the
// program draws its screen again each time, the part that fits on the small one, and the
// decoding that follows scrolls in the window, the header untouched, up to the summary.
TEST_F(TerminalTest, ResizedTerminalIsDrawnAgainAndTheRunEndsIntact) {
  recordAlertTape(1000);
  const std::vector<std::uint8_t> expected = decodedInBatch(dir);
  const Screen before = startAtAlert();
  terminal->resize(100, 30);
  Screen rows = terminal->waitUntil([&](const Screen& screen) { return screen == before; });
  EXPECT_EQ(rows, before) << dump(rows);
  terminal->resize(60, 20);
  auto leftPartOfBefore = [&](const Screen& screen) {
    for (int r = 0; r < 20; ++r)
      if (screen[r] != leftPart(before[r], 60)) return false;
    return true;
  };
  rows = terminal->waitUntil(leftPartOfBefore);
  EXPECT_TRUE(leftPartOfBefore(rows)) << dump(rows) << dump(before);
  terminal->resize(80, 25);
  rows = terminal->waitUntil([&](const Screen& screen) { return screen == before; });
  EXPECT_EQ(rows, before) << dump(rows);

  terminal->literal("x");  // answers the alert: the decoding goes on to the end of the tape
  const Screen end = waitForExit();
  EXPECT_EQ(Screen(end.begin(), end.begin() + 10), Screen(before.begin(), before.begin() + 10))
      << dump(end);
  const auto summary = rowWith(end, "ЗАПИСЬ ПРЕКРАЩЕНА");
  ASSERT_TRUE(summary) << dump(end);
  EXPECT_EQ(end[*summary + 1], "Декодировано " + std::to_string(expected.size()) + " байтов")
      << dump(end);
  EXPECT_TRUE(end[*summary + 2].starts_with("Время работы = ")) << dump(end);
  EXPECT_EQ(end[*summary + 5], "status=255") << dump(end);  // below the line about the alert
  EXPECT_EQ(readFile("out.bin"), expected);
  expectTerminalRestored();
}

// A stop from outside gives the shell its terminal as the end of a run would; continued
// with fg, the program takes its keyboard and its screen again, and the keys work as before.
TEST_F(TerminalTest, StoppedAndContinuedRunTakesItsTerminalAgain) {
  const Screen before = startAtAlert("", "");  // the shell reports the stop, then fg the status
  const pid_t tarn = terminal->foregroundChild();
  ASSERT_GT(tarn, 0);
  ASSERT_EQ(::kill(tarn, SIGTSTP), 0);
  Screen rows = terminal->waitUntil(showing("Stopped"));
  ASSERT_TRUE(shows(rows, "Stopped")) << dump(rows);
  EXPECT_EQ(processState(tarn), 'T');
  expectTerminalRestored();

  terminal->type("fg; echo status=$?");
  rows = terminal->waitUntil([&](const Screen& screen) { return screen == before; });
  EXPECT_EQ(rows, before) << dump(rows);
  terminal->literal("xs");  // answers the alert, then pauses the decoding
  rows = terminal->waitUntil(showing("[STOP]"));
  ASSERT_TRUE(shows(rows, "[KEY s][STOP]")) << dump(rows);
  terminal->literal("\x1b\x1b");  // the first ends the pause, the second the run
  rows = waitForExit();
  const auto count = rowWith(rows, "Декодировано ");
  ASSERT_TRUE(count) << dump(rows);
  const std::vector<std::uint8_t> written = readFile("out.bin");
  EXPECT_EQ(rows[*count], "Декодировано " + std::to_string(written.size()) + " байтов")
      << dump(rows);
  ASSERT_GE(written.size(), static_cast<std::size_t>(kBytesBeforeAlert));
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + kBytesBeforeAlert),
            payload(kBytesBeforeAlert));
  expectTerminalRestored();
}

// Another program switches the terminal to line mode while tarn waits at the alert: the
// line typed answers the alert, and the keyboard poll, which then finds no key, never waits
// for the next line: the decoding goes on to the end of the tape.
TEST_F(TerminalTest, LineModeSetByOthersNeverHoldsTheKeyboardPoll) {
  recordAlertTape(1000);
  const std::vector<std::uint8_t> expected = decodedInBatch(dir);
  startAtAlert();
  const pid_t tarn = terminal->foregroundChild();
  ASSERT_GT(tarn, 0);
  const std::filesystem::path device =
      std::filesystem::read_symlink("/proc/" + std::to_string(tarn) + "/fd/0");
  const int other = ::open(device.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0) << device;
  termios mode{};
  ASSERT_EQ(::tcgetattr(other, &mode), 0);
  mode.c_lflag |= ICANON;
  ASSERT_EQ(::tcsetattr(other, TCSANOW, &mode), 0);
  ::close(other);
  terminal->literal("x\n");
  const Screen rows = waitForExit();
  EXPECT_TRUE(shows(rows, "Декодировано " + std::to_string(expected.size()) + " байтов"))
      << dump(rows);
  EXPECT_EQ(readFile("out.bin"), expected);
}

// Started with & from the shell, the program leaves the terminal alone: a batch run, its
// console stream on standard error (here a FIFO that the test holds and does not read, so
// that the run is still going), and a termination ends it through its summary.
TEST_F(TerminalTest, StartedInTheBackgroundRunsAsABatchRun) {
  const std::vector<std::uint8_t> expected = decodedInBatch(dir);
  const std::string fifo = path("console.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Both ends held: no open of the FIFO waits.
  const platform::FileDescriptor held =
      platform::FileDescriptor::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_TRUE(held.valid());
  ::fcntl(held.get(), F_SETPIPE_SZ, 4096);
  terminal->type(tarnRun(" >out.log 2>console.fifo") + " & echo $! >tarn.pid");
  pid_t tarn = 0;
  auto waitsForItsReader = [&] {
    std::ifstream pidFile(dir / "tarn.pid");
    int heldBytes = 0;
    return (tarn > 0 || (pidFile >> tarn)) && ::ioctl(held.get(), FIONREAD, &heldBytes) == 0 &&
           heldBytes > 0 && processState(tarn) == 'S';
  };
  ASSERT_TRUE(eventually(waitsForItsReader))
      << "state " << processState(tarn) << dump(terminal->screen());
  ASSERT_EQ(::kill(tarn, SIGTERM), 0);
  terminal->type("wait $(cat tarn.pid); echo status=$?");
  const Screen rows = waitForExit();
  EXPECT_FALSE(shows(rows, "ПРОГРАММА")) << "the terminal was not the program's" << dump(rows);
  const std::vector<std::uint8_t> written = readFile("out.bin");
  const std::string log = textOf("out.log");
  EXPECT_NE(log.find(countLine(written.size())), std::string::npos) << log;
  ASSERT_LE(written.size(), expected.size());
  EXPECT_EQ(written,
            std::vector<std::uint8_t>(expected.begin(), expected.begin() + written.size()));
  expectTerminalRestored();
}

// Under nohup the terminal may go away and the run goes on: it decodes the whole recording,
// the alert's question answered by nobody, and writes its summary to nohup's file.
TEST_F(TerminalTest, HangUpUnderNohupLetsTheRunGoOnToItsEnd) {
  recordAlertTape(1000);
  const std::vector<std::uint8_t> expected = decodedInBatch(dir);
  terminal->type("nohup " + tarnRun());
  const Screen rows = terminal->waitUntil(showing("Продолжить..."));
  ASSERT_TRUE(shows(rows, "Продолжить...")) << dump(rows);
  const pid_t tarn = terminal->foregroundChild();
  ASSERT_GT(tarn, 0);
  terminal->hangUp();
  EXPECT_TRUE(eventually([&] { return !running(tarn); }));
  EXPECT_EQ(readFile("out.bin"), expected);
  const std::string out = textOf("nohup.out");
  EXPECT_NE(out.find(countLine(expected.size())), std::string::npos) << out;
}

}  // namespace
