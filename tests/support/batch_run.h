// Runs the real tarn binary as a batch job: in a session of its own (so without a
// controlling terminal, hence without a keyboard), standard input from /dev/null or a
// given file, inside a given folder, and with a time limit so that a run that hangs fails
// its test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

struct BatchResult {
  int status = -1;        // the exit status, or -1 when the run did not exit by itself
  bool timedOut = false;  // the run was still going at the limit and has been killed
  std::string out;        // standard output
  std::string err;        // standard error: the console window as a stream
};

// Runs tarn with the words as its command line, in `workDir`, standard input read from the
// file `input`.
BatchResult runBatch(const std::vector<std::string>& words, const std::filesystem::path& workDir,
                     std::chrono::milliseconds limit = std::chrono::seconds(20),
                     const std::string& input = "/dev/null");
// Starts a program of the project as such a batch job, its standard output and error into
// the descriptors, and returns its process id (or -1) without waiting for it.
pid_t startBatchOf(const std::string& program, const std::vector<std::string>& words,
                   const std::filesystem::path& workDir, int out, int err,
                   const std::string& input = "/dev/null");
// The same for another program of the project.
BatchResult runBatchOf(const std::string& program, const std::vector<std::string>& words,
                       const std::filesystem::path& workDir,
                       std::chrono::milliseconds limit = std::chrono::seconds(20),
                       const std::string& input = "/dev/null");
