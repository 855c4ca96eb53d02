#include "support/batch_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace {

// The whole content of a temporary file that a child wrote.
std::string slurp(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

// A pipe of `size` bytes for a standard stream of the child: the test's end, to read without
// waiting, is returned, the child's is put in `childEnd`. Both close on exec.
int makePipe(std::size_t size, bool nonBlocking, int& childEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  ::fcntl(fds[0], F_SETPIPE_SZ, static_cast<int>(size));
  if (nonBlocking) ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  childEnd = fds[1];
  return fds[0];
}

// Takes what the pipe holds now; false at its end.
bool drain(int fd, std::string& text) {
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      text.append(block, static_cast<std::size_t>(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

// The signals a run takes notice of start as they do by default, whatever the test program
// inherited, unless the test asks for them to be ignored.
constexpr int kSignalsTakenNoticeOf[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,  SIGTSTP,
                                         SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH, SIGPIPE};

}  // namespace

pid_t startBatchOf(const std::string& program, const std::vector<std::string>& words,
                   const std::filesystem::path& workDir, int out, int err,
                   const BatchSetup& setup) {
  // Everything the child needs is prepared before the fork.
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : argvText) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string dir = workDir.string();
  const rlimit largestFile{setup.fileSizeLimit, setup.fileSizeLimit};

  const pid_t child = ::fork();
  if (child == 0) {
    // A new session has no controlling terminal: the program sees no keyboard.
    ::setsid();
    // A run that writes without end is stopped long before it fills the disk.
    ::setrlimit(RLIMIT_FSIZE, &largestFile);
    for (const int signal : kSignalsTakenNoticeOf) ::signal(signal, SIG_DFL);
    for (const int signal : setup.ignoredSignals) ::signal(signal, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int in = ::open(setup.input.c_str(), O_RDONLY);
    if (in < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0)
      ::_exit(127);
    for (const int fd : setup.closedDescriptors) ::close(fd);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return child;
}

BatchJob::BatchJob(const std::vector<std::string>& words, const std::filesystem::path& workDir,
                   const BatchSetup& setup, const std::string& program) {
  int childOut = -1;
  int childErr = -1;
  if (setup.stdoutPipe > 0) {
    outPipe_ = makePipe(setup.stdoutPipe, setup.nonBlocking, childOut);
  } else {
    out_ = std::tmpfile();
    if (out_ != nullptr) childOut = ::fileno(out_);
  }
  if (setup.stderrPipe > 0) {
    errPipe_ = makePipe(setup.stderrPipe, setup.nonBlocking, childErr);
  } else {
    err_ = std::tmpfile();
    if (err_ != nullptr) childErr = ::fileno(err_);
  }
  if (childOut < 0 || childErr < 0) return;
  pid_ = startBatchOf(program, words, workDir, childOut, childErr, setup);
  // The child holds its ends of the pipes alone, so that they end when it does.
  if (outPipe_ >= 0) ::close(childOut);
  if (errPipe_ >= 0) ::close(childErr);
}

BatchJob::~BatchJob() {
  if (started() && !ended()) {
    ::kill(-pid_, SIGKILL);  // the child leads its own session and process group
    ::kill(pid_, SIGKILL);   // in case it had not yet made that group
    ::waitpid(pid_, &wstatus_, 0);
  }
  if (out_ != nullptr) std::fclose(out_);
  if (err_ != nullptr) std::fclose(err_);
  if (outPipe_ >= 0) ::close(outPipe_);
  if (errPipe_ >= 0) ::close(errPipe_);
}

void BatchJob::signal(int number) const {
  if (started()) ::kill(pid_, number);
}

std::string BatchJob::outSoFar() const {
  std::string text;
  if (out_ == nullptr) return text;
  char block[4096];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(::fileno(out_), block, sizeof block, at)) > 0; at += n)
    text.append(block, static_cast<std::size_t>(n));
  return text;
}

bool BatchJob::asleep() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

bool BatchJob::waitsForReader() const {
  for (const int fd : {outPipe_, errPipe_}) {
    int held = 0;
    if (fd >= 0 && ::ioctl(fd, FIONREAD, &held) == 0 && held > 0 && asleep()) return true;
  }
  return false;
}

bool BatchJob::ended() const {
  if (reaped_) return true;
  if (!started()) return true;
  reaped_ = ::waitpid(pid_, &wstatus_, WNOHANG) == pid_;
  return reaped_;
}

void BatchJob::pause() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

BatchResult BatchJob::finish(std::chrono::milliseconds limit, Pipes pipes) {
  BatchResult result;
  if (!started()) {
    result.err = "cannot start the program";
    return result;
  }
  std::string outText;
  std::string errText;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ended()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &wstatus_, 0);
      reaped_ = true;
      break;
    }
    if (pipes == Pipes::Read && (outPipe_ >= 0 || errPipe_ >= 0)) {
      pollfd watched[2] = {{outPipe_, POLLIN, 0}, {errPipe_, POLLIN, 0}};
      ::poll(watched, 2, 2);
      if (outPipe_ >= 0) drain(outPipe_, outText);
      if (errPipe_ >= 0) drain(errPipe_, errText);
    } else {
      pause();
    }
  }
  if (outPipe_ >= 0) drain(outPipe_, outText);
  if (errPipe_ >= 0) drain(errPipe_, errText);
  if (reaped_ && WIFEXITED(wstatus_) && !result.timedOut) result.status = WEXITSTATUS(wstatus_);
  if (reaped_ && WIFSIGNALED(wstatus_) && !result.timedOut) result.signal = WTERMSIG(wstatus_);
  result.out = out_ != nullptr ? slurp(out_) : outText;
  result.err = err_ != nullptr ? slurp(err_) : errText;
  return result;
}

BatchResult runBatch(const std::vector<std::string>& words, const std::filesystem::path& workDir,
                     std::chrono::milliseconds limit, const std::string& input) {
  return runBatchOf(TARN_BINARY, words, workDir, limit, input);
}

BatchResult runBatchOf(const std::string& program, const std::vector<std::string>& words,
                       const std::filesystem::path& workDir, std::chrono::milliseconds limit,
                       const std::string& input) {
  BatchJob job(words, workDir, {.input = input}, program);
  return job.finish(limit);
}
