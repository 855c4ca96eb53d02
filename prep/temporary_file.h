// A file written under a temporary name beside its final one, which takes the final name
// only when it is complete: a run that fails, or is interrupted, leaves no half-written file.
#pragma once

#include <string>

#include "platform/file_descriptor.h"

namespace prep {

// On an interrupt, a termination or a hang-up the temporary files of the run are removed
// before the process ends as the signal would end it.
void removeTemporariesOnSignals();

class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Creates the file in the folder of `finalName`, with the permissions a new file gets;
  // false with the reason in error().
  bool create(const std::string& finalName);
  // Writes all the bytes; false (and error() set) when a write fails.
  bool write(const void* bytes, std::size_t count);
  // Writes at an offset, for a header completed at the end.
  bool writeAt(const void* bytes, std::size_t count, long offset);
  // Reads `count` bytes written before, from an offset; false (and error() set) when they
  // cannot all be read.
  bool readAt(void* bytes, std::size_t count, long offset);
  bool close();
  // Gives the closed file the name, replacing what was there.
  bool commit(const std::string& name);
  // Removes the file, unless it has been committed.
  void discard();

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  bool fail(const std::string& what);

  platform::FileDescriptor file_;
  bool pending_ = false;  // exists under its temporary name
  std::string path_;
  std::string error_;
};

}  // namespace prep
