// The real program in a batch job, in the odd surroundings a parent process or a shell can
// give it: standard descriptors closed, a file size limit, FIFOs with nobody at the other
// end, a pipe that nobody reads, pipes left non-blocking, signals ignored from the start.
// Whatever it meets, it decodes every byte it counts, says what went wrong, and never hangs
// in a way that a signal cannot end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "e2e/tape_test.h"
#include "support/batch_run.h"
#include "tools/tape_text.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The number of the summary's count line, or -1.
long countIn(const std::string& out) {
  std::smatch match;
  static const std::regex count("Декодировано ([0-9]+) байтов\n");
  return std::regex_search(out, match, count) ? std::stol(match[1]) : -1;
}

std::string withoutTime(const std::string& out) {
  return std::regex_replace(out, std::regex("Время работы = [0-9.]+ сек\\."),
                            "Время работы = T сек.");
}

std::string signalName(int signal) { return sigabbrev_np(signal); }

class Surroundings : public TapeTest {
 protected:
  // A clean recording of 3000 bytes in binary mode: its log on the console stream is about
  // four times as long, far more than a pipe of one page holds.
  Surroundings() : payload(randomBytes(3000, 7)) { record(tapegen::makeFrame(payload, 4)); }

  std::vector<std::string> words(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> all = {"IN=tape.wav", "OUT=out.bin", "BINARY", "NOMUSIC"};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  // The first `count` bytes of the payload.
  Bytes decoded(long count) const {
    return Bytes(payload.begin(),
                 payload.begin() + std::clamp<long>(count, 0, static_cast<long>(payload.size())));
  }

  const Bytes payload;
};

class ClosedDescriptors : public Surroundings,
                          public ::testing::WithParamInterface<std::vector<int>> {};

// Started without them, the recording and the output file would open as descriptors 0 to 2,
// and the output file would receive the text of standard output or the console stream.
TEST_P(ClosedDescriptors, NeverMakeTheOutputFileTakeTheirText) {
  BatchJob job(words(), dir, {.closedDescriptors = GetParam()});
  const BatchResult run = job.finish();
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(readFile("out.bin"), payload);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptors,
                         ::testing::Values(std::vector<int>{1, 2}, std::vector<int>{0, 1, 2}),
                         [](const auto& info) {
                           std::string name = "Closed";
                           for (const int fd : info.param) name += std::to_string(fd);
                           return name;
                         });

// The output file reaches the limit: it holds what fits, and the summary, which counts every
// byte decoded, is followed by the write failure.
TEST_F(Surroundings, OutputFileAtTheFileSizeLimitIsReportedAfterTheSummary) {
  BatchJob job(words({"PRINT=0"}), dir, {.fileSizeLimit = 2048});
  const BatchResult run = job.finish();
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0) << signalName(run.signal);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(readFile("out.bin"), decoded(2048));
  const std::string end =
      countLine(3000) + "Время работы = T сек.\nОшибка записи в файл 'out.bin'\n";
  EXPECT_TRUE(withoutTime(run.out).ends_with(end)) << run.out;
}

// The console stream reaches the limit first: it stops there, and the decoding, the output
// file and the summary go on as if nothing had happened.
TEST_F(Surroundings, ConsoleStreamAtTheFileSizeLimitStopsAloneThere) {
  BatchJob job(words(), dir, {.fileSizeLimit = 8192});
  const BatchResult run = job.finish();
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0) << signalName(run.signal);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(readFile("out.bin"), payload);
  EXPECT_EQ(run.err.size(), 8192u);
  EXPECT_EQ(countIn(run.out), 3000) << run.out;
  EXPECT_FALSE(contains(run.out, "Ошибка")) << run.out;
}

enum class Fifo { Input, Output };

class FifoWithoutPartner : public Surroundings,
                           public ::testing::WithParamInterface<std::tuple<Fifo, int>> {};

// The open of a FIFO waits for its other end; a signal ends that wait and, before decoding,
// the process, as at any other moment before decoding.
TEST_P(FifoWithoutPartner, OpenEndsWithTheProcessOnASignal) {
  const auto [which, signal] = GetParam();
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const bool input = which == Fifo::Input;
  BatchJob job(input ? words({"IN=fifo"}) : words({"OUT=fifo"}), dir);
  // The line written last before the open that waits.
  const std::string before =
      input ? "    -----------------------------------------------------------\n"
            : "    Open input file: tape.wav\n";
  ASSERT_TRUE(job.waitUntil([&] { return contains(job.outSoFar(), before) && job.asleep(); }))
      << job.outSoFar();
  job.signal(signal);
  const BatchResult run = job.finish(10s);
  ASSERT_FALSE(run.timedOut) << "the open went on waiting";
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(run.out.ends_with(before)) << run.out;
  EXPECT_FALSE(exists("out.bin"));
}

INSTANTIATE_TEST_SUITE_P(Signals, FifoWithoutPartner,
                         ::testing::Combine(::testing::Values(Fifo::Input, Fifo::Output),
                                            ::testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         [](const auto& info) {
                           return (std::get<0>(info.param) == Fifo::Input ? "Input" : "Output") +
                                  signalName(std::get<1>(info.param));
                         });

// Standard error is a pipe that nobody reads: the run waits for it, as a writer must, until
// a termination ends the run through its summary, with every byte it counts in the output
// file.
TEST_F(Surroundings, UnreadConsoleStreamLetsATerminationEndTheRun) {
  BatchJob job(words(), dir, {.stderrPipe = 4096});
  ASSERT_TRUE(job.waitUntil([&] { return job.waitsForReader(); }));
  job.signal(SIGTERM);
  const BatchResult run = job.finish(10s, BatchJob::Pipes::LeftUnread);
  ASSERT_FALSE(run.timedOut) << "the write to standard error went on waiting";
  EXPECT_EQ(run.status, 255);
  const long count = countIn(run.out);
  EXPECT_GT(count, 0) << run.out;
  EXPECT_LT(count, 3000) << run.out;
  EXPECT_EQ(readFile("out.bin"), decoded(count));
  EXPECT_FALSE(contains(run.out, "Ошибка")) << run.out;
}

class IgnoredAtStart : public Surroundings, public ::testing::WithParamInterface<int> {};

// A signal that the parent ignored (the hang-up under nohup) stays ignored: it reaches the
// run while it waits for its reader, and the run decodes the whole recording.
TEST_P(IgnoredAtStart, SignalStaysIgnored) {
  BatchJob job(words(), dir, {.ignoredSignals = {GetParam()}, .stderrPipe = 4096});
  ASSERT_TRUE(job.waitUntil([&] { return job.waitsForReader(); }));
  job.signal(GetParam());
  const BatchResult run = job.finish();
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(countIn(run.out), 3000) << run.out;
  EXPECT_EQ(readFile("out.bin"), payload);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredAtStart, ::testing::Values(SIGHUP, SIGINT, SIGTERM),
                         [](const auto& info) { return signalName(info.param); });

// A parent left both streams non-blocking, on pipes that fill faster than they are read:
// nothing of the debug trace, the console stream or the summary is lost.
TEST_F(Surroundings, NonBlockingStreamsLoseNothing) {
  const Bytes text = {'O', 'K', 0x0D};
  record(tapegen::makeFrame(tapegen::tapeText(text), 5));
  const std::vector<std::string> debugRun = {"IN=tape.wav", "OUT=out.txt", "DEBUG", "NOMUSIC"};
  const BatchResult reference = runBatch(debugRun, dir);
  ASSERT_GT(reference.out.size(), 20000u) << "the trace should fill the pipe many times";

  BatchJob job(debugRun, dir, {.stdoutPipe = 4096, .stderrPipe = 4096, .nonBlocking = true});
  // Read only once the job waits for its reader, so that it meets full pipes.
  job.waitUntil([&] { return job.waitsForReader(); });
  const BatchResult run = job.finish();
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(withoutTime(run.out), withoutTime(reference.out));
  EXPECT_EQ(run.err, reference.err);
  EXPECT_EQ(readFile("out.txt"), withLineFeeds(text));
}

}  // namespace
}  // namespace e2e
