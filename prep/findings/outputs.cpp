#include "prep/findings/outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>

#include "prep/common/failure.h"

namespace prep {

namespace {

namespace fs = std::filesystem;
using platform::FileDescriptor;

constexpr const char* kInUse = "the output file is in use by another run";

bool names(int at, const std::string& entry, const struct stat& file) {
  struct stat info {};
  return ::fstatat(at, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(info, file);
}

// Never through a symbolic link, nor waiting for a FIFO's other end.
FileDescriptor openAt(int at, const std::string& entry, int flags) {
  return FileDescriptor(
      ::openat(at, entry.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
}

// A file system that keeps no locks does not stop the run.
bool heldByAnother(const FileDescriptor& file) {
  return ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Where the name leads, whether or not a file is there yet; a name made up is not followed.
fs::path resolved(const std::string& name, bool follow) {
  fs::path path = name;
  std::error_code error;
  for (int links = 0; follow && links < 64 && fs::is_symlink(path, error); ++links)
    path = path.parent_path() / fs::read_symlink(path, error);
  if (!path.has_filename()) throw Failure(name, name.empty() ? ENOENT : EISDIR);
  const fs::path folder = fs::canonical(path.has_parent_path() ? path.parent_path() : ".", error);
  if (error) throw Failure(name, error.value());
  return folder / path.filename();
}

// Every run gives one output the same hidden name: its lock keeps a second run out while the
// output itself does not exist yet.
std::string hiddenName(const fs::path& target) {
  const std::string suffix = ".tapeprep";
  std::string name = target.filename().string();
  if (1 + name.size() + suffix.size() > NAME_MAX / 2)
    name = std::to_string(std::hash<std::string>{}(name));
  return target.parent_path() / (std::string(1, '.') + name + suffix);
}

}  // namespace

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void Output::openHidden() {
  if (existing_ && S_ISREG(existing_->st_mode)) {
    targetLock_ = openAt(at_, entry_, O_RDONLY);
    if (targetLock_.valid() && heldByAnother(targetLock_)) throw Failure(name_, kInUse);
  }
  const std::string hidden = hiddenName(entry_);
  const SignalsHeld held;
  // Only the holder of a hidden file's lock removes it, and the lock counts only while the
  // name still leads to that file.
  for (int tries = 0; tries < 3; ++tries) {
    hiddenLock_ = openAt(at_, hidden, O_RDWR | O_CREAT | O_EXCL);
    const bool created = hiddenLock_.valid();
    if (!created && errno != EEXIST) throw Failure(name_);
    if (!created) {
      struct stat there {};
      if (::fstatat(at_, hidden.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(there.st_mode))
        throw Failure(fs::path(name_).parent_path() / fs::path(hidden).filename(),
                      "a folder stands where the output is written before it takes its name");
      // No run writes anything but a file there: a link or a FIFO is a name, and only that goes.
      if (!S_ISREG(there.st_mode)) {
        ::unlinkat(at_, hidden.c_str(), 0);
        continue;
      }
      hiddenLock_ = openAt(at_, hidden, O_RDWR);
    }
    struct stat info {};
    if (!hiddenLock_.valid() || heldByAnother(hiddenLock_) ||
        ::fstat(hiddenLock_.get(), &info) != 0 || !names(at_, hidden, info))
      continue;
    if (!created) {
      ::unlinkat(at_, hidden.c_str(), 0);  // a run that was killed left it
      continue;
    }
    hidden_.emplace(hidden, at_);
    // Where the file system has no permissions to keep, none are kept.
    if (existing_ && S_ISREG(existing_->st_mode))
      ::fchmod(hiddenLock_.get(), existing_->st_mode & 0777);
    file_ = FileDescriptor(::fcntl(hiddenLock_.get(), F_DUPFD_CLOEXEC, 0));
    if (!file_.valid()) throw Failure(name_);
    return;
  }
  throw Failure(name_, kInUse);
}

void Output::write(std::span<const std::uint8_t> bytes) {
  // A FIFO is opened no sooner than there is something for its reader.
  if (!file_.valid())
    file_ = FileDescriptor::open(name_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  if (!file_.valid()) throw Failure(name_);
  // Nobody is waited for in writing a file: it takes the whole block at once.
  if (const ssize_t taken = inPlace() ? 0 : ::write(file_.get(), bytes.data(), bytes.size());
      taken > 0)
    bytes = bytes.subspan(static_cast<std::size_t>(taken));
  if (!file_.writeAll(bytes.data(), bytes.size())) throw Failure(name_);
}

void Output::write(std::string_view text) {
  write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void Output::close() {
  if (!file_.close()) throw Failure(name_);
}

void Output::takeName() {
  const char *from = hidden_->path().c_str(), *to = entry_.c_str();
  // Exchanged with what it replaces, where the system can: that can be undone.
  struct stat info {};
  exchanged_ = ::fstatat(at_, to, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode) &&
               ::renameat2(at_, from, at_, to, RENAME_EXCHANGE) == 0;
  if (exchanged_) return;
  if (::renameat(at_, from, at_, to) != 0) throw Failure(name_);
  hidden_->release();
}

void Output::giveNameBack() {
  if (exchanged_)
    ::renameat2(at_, hidden_->path().c_str(), at_, entry_.c_str(), RENAME_EXCHANGE);
  else if (!existing_)
    ::unlinkat(at_, entry_.c_str(), 0);
}

Outputs::~Outputs() {
  files_.clear();
  while (!folders_.empty()) folders_.pop_back();
}

void Outputs::addFolder(const std::string& name) {
  fs::path path;
  for (const fs::path& part : fs::path(name)) {
    path /= part;
    const SignalsHeld held;
    struct stat info {};
    if (::mkdir(path.c_str(), 0777) == 0) {
      folders_.emplace_back(path.string());
    } else if (const int error = errno; ::stat(path.c_str(), &info) != 0) {
      if (error == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        throw Failure(path.string(), "a symbolic link to nothing, not a folder");
      throw Failure(name, error);
    }
  }
  folder_ = FileDescriptor::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!folder_.valid() || ::faccessat(folder_.get(), ".", W_OK | X_OK, 0) != 0) throw Failure(name);
  if (heldByAnother(folder_)) throw Failure(name, "the output folder is in use by another run");
  folderName_ = name;
  folderPath_ = fs::canonical(name);
}

Output& Outputs::add(const std::string& name) { return claim(name, AT_FDCWD, name, false); }

Output& Outputs::addMadeUp(const std::string& name) { return claim(name, AT_FDCWD, name, true); }

Output& Outputs::addToFolder(const std::string& entry) {
  return claim(fs::path(folderName_) / entry, folder_.get(), entry, true);
}

Output& Outputs::claim(std::string shown, int at, std::string entry, bool madeUp) {
  const bool standard = !madeUp && entry == "-";
  if (standard) shown = "standard output";
  struct stat info {};
  const bool exists =
      (standard ? ::fstat(STDOUT_FILENO, &info)
                : ::fstatat(at, entry.c_str(), &info, madeUp ? AT_SYMLINK_NOFOLLOW : 0)) == 0;
  if (!exists && errno != ENOENT) throw Failure(shown);
  if (exists && std::any_of(recordings_.begin(), recordings_.end(),
                            [&](const struct stat& r) { return sameFile(info, r); }))
    throw Failure(shown, "the output would overwrite the recording itself");
  if (exists && S_ISDIR(info.st_mode)) throw Failure(shown, EISDIR);

  fs::path target;
  if (at != AT_FDCWD)
    target = folderPath_ / entry;
  else if (madeUp || (!standard && (!exists || S_ISREG(info.st_mode))))
    target = resolved(entry, !madeUp);
  // A link of the system's own, such as /dev/stdout, may lead to a file without a name.
  if (!madeUp && exists && !names(AT_FDCWD, target, info)) target.clear();
  for (const Output& other : files_)
    if ((!target.empty() && other.target_ == target) ||
        (exists && !S_ISCHR(info.st_mode) && other.existing_ && sameFile(*other.existing_, info)))
      throw Failure(shown, "two outputs of this run would be the same file");

  Output& output = files_.emplace_back();
  output.name_ = shown;
  output.target_ = target;
  output.at_ = at;
  output.entry_ = at == AT_FDCWD ? target.string() : entry;
  if (exists) output.existing_ = info;
  if (standard) {
    output.file_ = FileDescriptor(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!output.file_.valid()) throw Failure(output.name_);
  } else if (!output.inPlace()) {
    output.openHidden();
  } else if (::access(entry.c_str(), W_OK) != 0) {
    throw Failure(shown);
  }
  return output;
}

std::vector<std::string> Outputs::othersInFolder() const {
  std::vector<std::string> others;
  if (!folder_.valid()) return others;
  // A listing of its own, from the start, whoever read the folder before.
  const int listed = ::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(listed >= 0 ? ::fdopendir(listed) : nullptr,
                                                    ::closedir);
  if (!listing) {
    const int error = errno;
    if (listed >= 0) ::close(listed);
    throw Failure(folderName_, error);
  }
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." &&
        std::none_of(files_.begin(), files_.end(), [&](const Output& file) {
          return file.at_ == folder_.get() && file.entry_ == name;
        }))
      others.push_back(name);
  }
  std::sort(others.begin(), others.end());
  return others;
}

void Outputs::close() {
  for (Output& file : files_) file.close();
}

void Outputs::commit() {
  const SignalsHeld held;
  auto file = files_.begin();
  try {
    for (; file != files_.end(); ++file)
      if (!file->inPlace()) file->takeName();
  } catch (const Failure&) {
    while (file != files_.begin())
      if (!(--file)->inPlace()) file->giveNameBack();
    throw;
  }
  // The folders this run made stay only where something is in them: they go as they would
  // after a failure, which leaves one that is not empty.
}

}  // namespace prep
