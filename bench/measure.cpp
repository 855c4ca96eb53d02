// measure: runs a command as a batch job (a session of its own, so without a terminal;
// standard input from /dev/null, its output thrown away) and reports its wall time and
// its peak resident memory.
//
// Usage: measure COMMAND [ARGUMENT]...
// Prints "WALL_SECONDS CPU_SECONDS PEAK_KIB EXIT_STATUS" on standard output; the CPU time
// is user and system time together. With MEASURE_STDOUT set, the
// command's standard output goes to that file instead.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: measure COMMAND [ARGUMENT]...\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR);
    const char* outName = std::getenv("MEASURE_STDOUT");
    const int out = outName != nullptr ? ::open(outName, O_WRONLY | O_CREAT | O_TRUNC, 0644) : null;
    if (null < 0 || out < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(null, 2) < 0)
      ::_exit(127);
    ::execvp(argv[1], argv + 1);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return 1;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%.3f %.3f %ld %d\n", elapsed.count(), cpu, usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
