// Runs the real tarn binary as a batch job: in a session of its own (so without a
// controlling terminal, hence without a keyboard), standard input from /dev/null or a
// given file, inside a given folder, and with a time limit so that a run that hangs fails
// its test.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

struct BatchResult {
  int status = -1;        // the exit status, or -1 when the run did not exit by itself
  int signal = 0;         // the signal that ended the run, if one did
  bool timedOut = false;  // the run was still going at the limit and has been killed
  std::string out;        // standard output
  std::string err;        // standard error: the console window as a stream
};

// Runs tarn with the words as its command line, in `workDir`, standard input read from the
// file `input`.
BatchResult runBatch(const std::vector<std::string>& words, const std::filesystem::path& workDir,
                     std::chrono::milliseconds limit = std::chrono::seconds(20),
                     const std::string& input = "/dev/null");
// The same for another program of the project.
BatchResult runBatchOf(const std::string& program, const std::vector<std::string>& words,
                       const std::filesystem::path& workDir,
                       std::chrono::milliseconds limit = std::chrono::seconds(20),
                       const std::string& input = "/dev/null");

// What a batch job meets when it starts, where a test sets up more than a plain run.
struct BatchSetup {
  std::vector<int> closedDescriptors = {};  // of 0, 1 and 2, as with `>&- 2>&-`
  rlim_t fileSizeLimit = 256 << 20;         // as `ulimit -f`, in bytes
  std::vector<int> ignoredSignals = {};     // as under nohup
  std::size_t stdoutPipe = 0;               // standard output a pipe of this many bytes, not a file
  std::size_t stderrPipe = 0;               // the same for standard error
  bool nonBlocking = false;         // the pipes left non-blocking, as a parent may leave them
  std::string input = "/dev/null";  // standard input
};

// Starts a program of the project as such a batch job, its standard output and error into
// the descriptors, and returns its process id (or -1) without waiting for it.
pid_t startBatchOf(const std::string& program, const std::vector<std::string>& words,
                   const std::filesystem::path& workDir, int out, int err,
                   const BatchSetup& setup = {});

// A batch job that the test watches and signals while it runs.
class BatchJob {
 public:
  BatchJob(const std::vector<std::string>& words, const std::filesystem::path& workDir,
           const BatchSetup& setup = {}, const std::string& program = TARN_BINARY);
  ~BatchJob();
  BatchJob(const BatchJob&) = delete;
  BatchJob& operator=(const BatchJob&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void signal(int number) const;

  // What the job has written to standard output so far, where that is a file.
  std::string outSoFar() const;
  // The job sleeps in the kernel: in an open or a write that waits.
  bool asleep() const;
  // The job sleeps with text in one of its pipes: it waits for the pipe's reader.
  bool waitsForReader() const;
  // Waits until the condition holds, or the limit has passed (false), or the job has ended.
  template <typename Condition>
  bool waitUntil(Condition condition,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline || ended()) return condition();
      pause();
    }
    return true;
  }

  // How the pipes are read until the job ends.
  enum class Pipes { Read, LeftUnread };
  // Waits for the job to end, killing it at the limit; what it wrote and how it ended.
  BatchResult finish(std::chrono::milliseconds limit = std::chrono::seconds(20),
                     Pipes pipes = Pipes::Read);

 private:
  bool ended() const;
  static void pause();

  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  int outPipe_ = -1;  // the test's ends of the pipes
  int errPipe_ = -1;
  std::size_t outPipeSize_ = 0;
  std::size_t errPipeSize_ = 0;
  mutable bool reaped_ = false;
  mutable int wstatus_ = 0;
};
