/*
 * Writes a file under a hidden temporary name and renames it on commit. A fixed table shared by
 * the TemporaryFile objects lists names still pending, and the signal handler unlinks what it
 * finds there. create() enters a name, commit() and discard() take it out, each with the signals
 * held off so that table and disk agree when the handler runs. The first error sticks: later
 * writes and the commit then fail too.
 */
#include "prep/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace prep {

namespace {

// The temporary files that exist now, for the signal handler: fixed buffers, since a
// handler may not allocate.
constexpr std::size_t kTemporaries = 8, kPathBytes = 4096;
// A path counts only while its flag in temporaryUsed is set.
char temporaries[kTemporaries][kPathBytes];
volatile std::sig_atomic_t temporaryUsed[kTemporaries];

// The default action must be back before raise(), or the handler would be entered again instead of
// the process ending by the signal.
void removeTemporaries(int signal) {
  for (std::size_t i = 0; i < kTemporaries; ++i)
    if (temporaryUsed[i] != 0) ::unlink(temporaries[i]);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// A path of 4096 bytes or more, or a ninth file, gets no slot: discard() still removes it, but the
// handler does not know it.
void remember(const std::string& path) {
  if (path.size() >= kPathBytes) return;
  for (std::size_t i = 0; i < kTemporaries; ++i) {
    if (temporaryUsed[i] != 0) continue;
    std::memcpy(temporaries[i], path.c_str(), path.size() + 1);
    temporaryUsed[i] = 1;
    return;
  }
}

void forget(const std::string& path) {
  for (std::size_t i = 0; i < kTemporaries; ++i)
    if (temporaryUsed[i] != 0 && path == temporaries[i]) temporaryUsed[i] = 0;
}

// Holds off the signals that remove the temporary files while the list of them changes.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  // Puts back the mask found before, so that a signal the caller had blocked stays blocked.
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

void removeTemporariesOnSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    // A signal ignored from the start (under nohup) stays ignored.
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    std::signal(signal, removeTemporaries);
  }
}

TemporaryFile::~TemporaryFile() { discard(); }

bool TemporaryFile::fail(const std::string& what) {
  if (error_.empty()) error_ = what + ": " + std::strerror(errno);
  return false;
}

bool TemporaryFile::create(const std::string& finalName) {
  discard();
  error_.clear();
  const std::filesystem::path target(finalName);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  // For "out/tape.wav" the pattern is "out/.tape.wav.XXXXXX". The same folder keeps the later
  // rename() within one file system.
  std::string hidden(".");
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string pattern = (folder / hidden).string();
  // Held from before the file exists until it is remembered; a signal in between would leave it
  // behind.
  const SignalsHeld held;
  file_ = platform::FileDescriptor(::mkstemp(pattern.data()));
  if (!file_.valid()) return fail("cannot create a file in '" + folder.string() + "'");
  path_ = pattern;
  pending_ = true;
  remember(path_);
  // mkstemp() gives access to the owner alone. The mask can be read only by setting it, so it is
  // put back at once; a mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(file_.get(), 0666 & ~mask);
  return true;
}

bool TemporaryFile::write(const void* bytes, std::size_t count) {
  if (error_.empty() && !file_.writeAll(bytes, count)) return fail("cannot write '" + path_ + "'");
  return error_.empty();
}

bool TemporaryFile::writeAt(const void* bytes, std::size_t count, long offset) {
  // This moves the file position: a following write() goes on behind these bytes. readAt() leaves
  // the position alone.
  if (::lseek(file_.get(), offset, SEEK_SET) != offset) return fail("cannot write '" + path_ + "'");
  return write(bytes, count);
}

bool TemporaryFile::readAt(void* bytes, std::size_t count, long offset) {
  auto* at = static_cast<char*>(bytes);
  while (count > 0) {
    const ssize_t got = ::pread(file_.get(), at, count, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("cannot read '" + path_ + "'");
    // The end of the file sets no errno, so fail() would add an unrelated reason.
    if (got == 0) {
      if (error_.empty()) error_ = "cannot read '" + path_ + "': it ends early";
      return false;
    }
    at += got;
    count -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

bool TemporaryFile::close() {
  if (file_.valid() && !file_.close()) fail("cannot write '" + path_ + "'");
  return error_.empty();
}

bool TemporaryFile::commit(const std::string& name) {
  // An earlier failed write makes close() false, which keeps an incomplete file from taking the
  // name.
  if (!close() || !pending_) return false;
  const SignalsHeld held;
  if (::rename(path_.c_str(), name.c_str()) != 0) return fail("cannot write '" + name + "'");
  pending_ = false;
  forget(path_);
  return true;
}

void TemporaryFile::discard() {
  file_.close();
  if (pending_) {
    const SignalsHeld held;
    ::unlink(path_.c_str());
    forget(path_);
  }
  pending_ = false;
}

}  // namespace prep
