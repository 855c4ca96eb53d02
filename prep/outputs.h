// The files a run writes, all or none. Each is written under a hidden name beside its own and
// takes that name only when every one is complete; until then it is locked against other runs,
// of tapeprep or of tarn. A symbolic link leads to the file that is replaced; a device, a FIFO
// or standard output ("-") is written in place.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_descriptor.h"
#include "prep/temporary_names.h"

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
  std::filesystem::path target_;         // what the hidden file will replace
  std::optional<struct stat> existing_;  // what the name led to
  platform::FileDescriptor file_, hiddenLock_, targetLock_;
  std::optional<TemporaryName> hidden_;  // behind the locks, so that it goes first
  bool exchanged_ = false;               // the hidden name now holds the file replaced
};

class Outputs {
 public:
  // No output may be the file `recording` describes.
  explicit Outputs(const struct stat& recording) : recording_(recording) {}
  ~Outputs();

  // Makes the folder, and those above it, where they are missing.
  void addFolder(const std::string& name);
  // Claims the name for this run; fails now if the file could not be written later.
  Output& add(const std::string& name);
  // Closes every file: all that can go wrong in writing them has then shown.
  void close();
  // Gives every closed file its name.
  void commit();

 private:
  struct stat recording_;
  std::deque<TemporaryName> folders_;
  std::deque<Output> files_;
};

}  // namespace prep
