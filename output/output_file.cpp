#include "output/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

OutputFile outputFile;

OutputFile::~OutputFile() { close(); }

platform::OpenResult OutputFile::open(const std::string& name, dev_t inputDevice,
                                      ino_t inputInode) {
  close();
  // Opened without truncation first: the recording, or a file that another run is still
  // writing, must be recognised before it is touched.
  platform::FileDescriptor file =
      platform::FileDescriptor::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  struct stat info {};
  if (!file.valid() || ::fstat(file.get(), &info) != 0) return platform::OpenResult::failedCall();
  if (info.st_dev == inputDevice && info.st_ino == inputInode)
    return platform::OpenResult::refused("The output file is the recording itself");
  if (S_ISREG(info.st_mode)) {
    // Only a file has bytes that a second run would overwrite; /dev/null or a terminal may
    // serve any number of runs. A file system that keeps no locks does not stop the run.
    int locked;
    do {
      locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK)
      return platform::OpenResult::refused("The output file is in use by another run");
    if (::ftruncate(file.get(), 0) != 0) return platform::OpenResult::failedCall();
  }
  file_ = std::move(file);
  return platform::OpenResult::opened();
}

void OutputFile::flushBuffer() {
  // Bytes for a file that is not open are lost too.
  if (used_ > 0 && !file_.writeAll(buffer_, used_)) failed_ = true;
  used_ = 0;
}

bool OutputFile::close() {
  flushBuffer();
  if (!file_.close()) failed_ = true;
  return !std::exchange(failed_, false);
}
