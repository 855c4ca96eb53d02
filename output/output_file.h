// The file of decoded bytes, written through a buffer. A failed write is remembered, the
// bytes after it are still handed on, and the failure is told when the file is closed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/open_result.h"

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates the file or truncates it, saying why when it cannot. Refuses the file that is
  // the recording itself (the same device and inode, also through links), and a file that
  // another run is writing: from the open to the close the file is locked, so that two runs
  // never write into one file.
  platform::OpenResult open(const std::string& name, dev_t inputDevice, ino_t inputInode);

  void writeByte(std::uint8_t byte) {
    if (used_ == kBufferSize) flushBuffer();
    buffer_[used_++] = byte;
  }

  // Writes out what the buffer holds and closes; false when any write, the flush or the
  // close failed since the file was opened, or bytes were written while none was open. The
  // file is then as before its first open: closing it again succeeds.
  bool close();

 private:
  void flushBuffer();

  static constexpr std::size_t kBufferSize = 64 * 1024;

  platform::FileDescriptor file_;
  bool failed_ = false;
  std::size_t used_ = 0;
  std::uint8_t buffer_[kBufferSize];
};

extern OutputFile outputFile;
