// Names in the file system that must not outlive a run that fails: each is removed when its
// owner lets go of it, and also when a signal ends the process.
#pragma once

#include <fcntl.h>

#include <csignal>
#include <string>

namespace prep {

// From now on every signal that would end the process removes the temporary names first. A
// signal that is ignored (under nohup) stays ignored.
void removeTemporariesOnSignals();

// Holds off every signal in this thread, while names are made, changed or removed.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// A file or an empty folder that this run has just made (under SignalsHeld), by its path from
// the folder `folder` (a descriptor that outlives it) or from the working folder.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path, int folder = AT_FDCWD);
  ~TemporaryName();
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  const std::string& path() const { return path_; }
  // The name is gone, or is to stay: it is no longer this run's to remove.
  void release() { owned_ = false; }

 private:
  friend void removeTemporariesOnSignals();
  void remove() const;
  static void removeAll(int signal);

  const std::string path_;
  const int folder_;
  volatile std::sig_atomic_t owned_ = true;
  // All of them, newest first: files go before the folder they lie in.
  static inline TemporaryName* newest_ = nullptr;
  TemporaryName* older_;
};

}  // namespace prep
