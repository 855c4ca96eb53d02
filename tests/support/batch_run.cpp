#include "support/batch_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

constexpr rlim_t kLargestFile = 256 << 20;

// The whole content of a temporary file that a child wrote.
std::string slurp(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

}  // namespace

pid_t startBatchOf(const std::string& program, const std::vector<std::string>& words,
                   const std::filesystem::path& workDir, int out, int err,
                   const std::string& input) {
  // Everything the child needs is prepared before the fork.
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : argvText) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string dir = workDir.string();

  const pid_t child = ::fork();
  if (child == 0) {
    // A new session has no controlling terminal: the program sees no keyboard.
    ::setsid();
    // A run that writes without end is stopped long before it fills the disk.
    const rlimit largestFile{kLargestFile, kLargestFile};
    ::setrlimit(RLIMIT_FSIZE, &largestFile);
    const int in = ::open(input.c_str(), O_RDONLY);
    if (in < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0)
      ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

BatchResult runBatch(const std::vector<std::string>& words, const std::filesystem::path& workDir,
                     std::chrono::milliseconds limit, const std::string& input) {
  return runBatchOf(TARN_BINARY, words, workDir, limit, input);
}

BatchResult runBatchOf(const std::string& program, const std::vector<std::string>& words,
                       const std::filesystem::path& workDir, std::chrono::milliseconds limit,
                       const std::string& input) {
  BatchResult result;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) {
    if (out != nullptr) std::fclose(out);
    if (err != nullptr) std::fclose(err);
    result.err = "cannot create the capture files";
    return result;
  }

  const pid_t child = startBatchOf(program, words, workDir, ::fileno(out), ::fileno(err), input);

  if (child > 0) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wstatus = 0;
    pid_t done;
    while ((done = ::waitpid(child, &wstatus, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (done == 0) {
      result.timedOut = true;
      ::kill(-child, SIGKILL);  // the child leads its own session and process group
      ::kill(child, SIGKILL);   // in case it had not yet made that group
      ::waitpid(child, &wstatus, 0);
    } else if (done == child && WIFEXITED(wstatus)) {
      result.status = WEXITSTATUS(wstatus);
    }
    result.out = slurp(out);
    result.err = slurp(err);
  } else {
    result.err = "cannot start the program";
  }
  std::fclose(out);
  std::fclose(err);
  return result;
}
