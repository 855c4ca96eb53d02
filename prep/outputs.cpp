#include "prep/outputs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <functional>

#include "prep/failure.h"

namespace prep {

namespace {

namespace fs = std::filesystem;
using platform::FileDescriptor;

constexpr const char* kInUse = "the output file is in use by another run";

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool names(const fs::path& path, const struct stat& file) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && sameFile(info, file);
}

// A file system that keeps no locks does not stop the run.
bool heldByAnother(const FileDescriptor& file) {
  return ::flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Where the name leads, whether or not a file is there yet.
fs::path resolved(const std::string& name) {
  fs::path path = name;
  std::error_code error;
  for (int links = 0; links < 64 && fs::is_symlink(path, error); ++links)
    path = path.parent_path() / fs::read_symlink(path, error);
  if (!path.has_filename()) throw Failure(name, name.empty() ? ENOENT : EISDIR);
  const fs::path folder = fs::canonical(path.has_parent_path() ? path.parent_path() : ".", error);
  if (error) throw Failure(name, error.value());
  return folder / path.filename();
}

// Every run gives one output the same hidden name: its lock keeps a second run out while the
// output itself does not exist yet.
fs::path hiddenName(const fs::path& target) {
  const std::string suffix = ".tapeprep";
  std::string name = target.filename().string();
  if (1 + name.size() + suffix.size() > NAME_MAX / 2)
    name = std::to_string(std::hash<std::string>{}(name));
  return target.parent_path() / (std::string(1, '.') + name + suffix);
}

}  // namespace

void Output::openHidden() {
  if (existing_) {
    targetLock_ = FileDescriptor::open(target_.c_str(), O_RDONLY | O_CLOEXEC);
    if (targetLock_.valid() && heldByAnother(targetLock_)) throw Failure(name_, kInUse);
  }
  const fs::path hidden = hiddenName(target_);
  const SignalsHeld held;
  // Only the holder of a hidden file's lock removes it, and the lock counts only while the
  // name still leads to that file.
  for (int tries = 0; tries < 3; ++tries) {
    hiddenLock_ = FileDescriptor::open(hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    const bool created = hiddenLock_.valid();
    if (!created && errno != EEXIST) throw Failure(name_);
    if (!created)
      hiddenLock_ =
          FileDescriptor::open(hidden.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (!hiddenLock_.valid() || heldByAnother(hiddenLock_) ||
        ::fstat(hiddenLock_.get(), &info) != 0 || !names(hidden, info))
      continue;
    if (!created) {
      ::unlink(hidden.c_str());  // a run that was killed left it
      continue;
    }
    hidden_.emplace(hidden.string());
    // Where the file system has no permissions to keep, none are kept.
    if (existing_) ::fchmod(hiddenLock_.get(), existing_->st_mode & 0777);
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
  const char *from = hidden_->path().c_str(), *to = target_.c_str();
  // Exchanged with the file it replaces, where the system can: that can be undone.
  struct stat info {};
  exchanged_ = ::lstat(to, &info) == 0 && S_ISREG(info.st_mode) &&
               ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0;
  if (exchanged_) return;
  if (::rename(from, to) != 0) throw Failure(name_);
  hidden_->release();
}

void Output::giveNameBack() {
  if (exchanged_)
    ::renameat2(AT_FDCWD, hidden_->path().c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
  else if (!existing_)
    ::unlink(target_.c_str());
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
    if (::mkdir(path.c_str(), 0777) == 0)
      folders_.emplace_back(path.string());
    else if (const int error = errno; ::access(path.c_str(), F_OK) != 0)
      throw Failure(name, error);
  }
  if (::access((fs::path(name) / ".").c_str(), W_OK | X_OK) != 0) throw Failure(name);
}

Output& Outputs::add(const std::string& name) {
  const bool standard = name == "-";
  const std::string shown = standard ? "standard output" : name;
  struct stat info {};
  const bool exists = (standard ? ::fstat(STDOUT_FILENO, &info) : ::stat(name.c_str(), &info)) == 0;
  if (!exists && errno != ENOENT) throw Failure(name);
  if (exists && sameFile(info, recording_))
    throw Failure(shown, "the output would overwrite the recording itself");
  if (exists && S_ISDIR(info.st_mode)) throw Failure(name, EISDIR);

  fs::path target;
  if (!standard && (!exists || S_ISREG(info.st_mode))) target = resolved(name);
  // A link of the system's own, such as /dev/stdout, may lead to a file without a name.
  if (exists && !names(target, info)) target.clear();
  for (const Output& other : files_)
    if ((!target.empty() && other.target_ == target) ||
        (exists && !S_ISCHR(info.st_mode) && other.existing_ && sameFile(*other.existing_, info)))
      throw Failure(shown, "two outputs of this run would be the same file");

  Output& output = files_.emplace_back();
  output.name_ = shown;
  output.target_ = target;
  if (exists) output.existing_ = info;
  if (standard) {
    output.file_ = FileDescriptor(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!output.file_.valid()) throw Failure(output.name_);
  } else if (!output.inPlace()) {
    output.openHidden();
  } else if (::access(name.c_str(), W_OK) != 0) {
    throw Failure(name);
  }
  return output;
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
  for (TemporaryName& folder : folders_) folder.release();
}

}  // namespace prep
