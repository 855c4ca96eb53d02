// The answer of an open: the file is open, or why it is not, in words the operator reads
// below the line that names the file.
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

namespace platform {

struct OpenResult {
  int error = 0;             // the error number of the system call that failed
  std::string_view refusal;  // or the program's own reason for refusing the file

  // True when the file is open.
  explicit operator bool() const { return error == 0 && refusal.empty(); }

  static OpenResult opened() { return {}; }
  // Failed as a system call fails with that error number.
  static OpenResult failedWith(int error) { return {error, {}}; }
  // The system call that has just failed, as errno tells it.
  static OpenResult failedCall() { return failedWith(errno); }
  static OpenResult refused(std::string_view reason) { return {0, reason}; }
};

// The reason of a failed open: the program's own refusal, or the C library's message for
// the error number in the C locale ("No such file or directory"), whatever locale the
// process runs in.
std::string reasonOf(const OpenResult& result);

}  // namespace platform
