// The files a run writes, all or none. Each is written under a hidden name beside its own and
// takes that name only when every one is complete; until then it is locked against other runs,
// of tapeprep or of tarn. A name the user gave that is a symbolic link leads to the file that
// is replaced; a device, a FIFO or standard output ("-") is written in place. A name the run
// makes up (a file in the folder, a recording of one file) is never followed: whatever stands
// there, a symbolic link included, is replaced by the file, so that nobody who may write into
// the folder can send the run's writes elsewhere.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_descriptor.h"
#include "prep/common/temporary_names.h"

namespace prep {

class Output {
 public:
  // The name as the user gave it.
  const std::string& name() const { return name_; }
  bool inPlace() const { return target_.empty(); }

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view text);

 private:
  friend class Outputs;
  void openHidden();
  void close();
  void takeName();
  void giveNameBack();

  std::string name_;
  std::filesystem::path target_;  // what the hidden file will replace, from the root
  int at_ = 0;                    // the folder `entry_` is found from
  std::string entry_;
  std::optional<struct stat> existing_;  // what the name led to
  platform::FileDescriptor file_, hiddenLock_, targetLock_;
  std::optional<TemporaryName> hidden_;  // behind the locks, so that it goes first
  bool exchanged_ = false;               // the hidden name now holds the file replaced
};

// Whether two identities are of one file, whatever names lead to it.
bool sameFile(const struct stat& a, const struct stat& b);

class Outputs {
 public:
  // No output may be the file `recording` describes.
  explicit Outputs(const struct stat& recording) : recordings_{recording} {}
  // Nor this one: another take of the tape.
  void protect(const struct stat& take) { recordings_.push_back(take); }
  ~Outputs();

  // The folder for the files: made, with those above it, where they are missing, and locked
  // against another run that would write into it. A folder this run made goes again at the
  // end if nothing was written into it.
  void addFolder(const std::string& name);
  // Claims the name for this run; fails now if the file could not be written later.
  Output& add(const std::string& name);
  // The same for a name the run made up.
  Output& addMadeUp(const std::string& name);
  // A name made up in the folder.
  Output& addToFolder(const std::string& entry);
  // The names in the folder that are not this run's.
  std::vector<std::string> othersInFolder() const;
  // Closes every file: all that can go wrong in writing them has then shown.
  void close();
  // Gives every closed file its name.
  void commit();

 private:
  Output& claim(std::string shown, int at, std::string entry, bool madeUp);

  std::vector<struct stat> recordings_;
  platform::FileDescriptor folder_;  // before the names in it, so that it goes last
  std::string folderName_;
  std::filesystem::path folderPath_;
  std::deque<TemporaryName> folders_;
  std::deque<Output> files_;
};

}  // namespace prep
