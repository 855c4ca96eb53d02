#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/settings.h"

OutputFile outputFile;

OutputFile::~OutputFile() { close(); }

bool OutputFile::open(const std::string& name, dev_t inputDevice, ino_t inputInode) {
  close();
  failed_ = false;
  if (name.empty() || name.size() > kMaxNameLength) return false;
  // Opened without truncation first: the recording must be recognised before it is touched.
  int fd;
  do {
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || (info.st_dev == inputDevice && info.st_ino == inputInode)) {
    ::close(fd);
    return false;
  }
  if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  used_ = 0;
  return true;
}

void OutputFile::flushBuffer() {
  std::size_t done = 0;
  while (fd_ >= 0 && done < used_) {
    const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      failed_ = true;
      break;
    }
  }
  if (fd_ < 0 && used_ > 0) failed_ = true;
  used_ = 0;
}

bool OutputFile::close() {
  if (fd_ < 0) return !failed_;
  flushBuffer();
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}
