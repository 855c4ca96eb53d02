#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

OutputFile outputFile;

OutputFile::~OutputFile() { close(); }

bool OutputFile::open(const std::string& name, dev_t inputDevice, ino_t inputInode) {
  close();
  // Opened without truncation first: the recording must be recognised before it is touched.
  platform::FileDescriptor file =
      platform::FileDescriptor::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  struct stat info {};
  if (!file.valid() || ::fstat(file.get(), &info) != 0) return false;
  if (info.st_dev == inputDevice && info.st_ino == inputInode) return false;
  if (S_ISREG(info.st_mode) && ::ftruncate(file.get(), 0) != 0) return false;
  file_ = std::move(file);
  return true;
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
