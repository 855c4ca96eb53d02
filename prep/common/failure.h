// The one way a run of tapeprep fails: whoever meets the fault throws a Failure that says,
// for a person, what went wrong and with which file. Owners of handles and temporary files
// let go of them on the way out, and main shows the message.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace prep {

class Failure : public std::runtime_error {
 public:
  Failure(const std::string& subject, const std::string& reason)
      : std::runtime_error(subject + ": " + reason) {}
  // A system call that failed.
  explicit Failure(const std::string& subject, int error = errno)
      : Failure(subject, std::generic_category().message(error)) {}
};

}  // namespace prep
