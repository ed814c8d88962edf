#include "io/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "io/file_system.h"
#include "io/unique_name.h"

namespace {

constexpr std::size_t kNameMax = 255;  // longest name in a directory
// Output files are made with the permissions 0666 less the umask.
constexpr mode_t kOutputMode = 0666;

}  // namespace

ReplacingFile::ReplacingFile(const std::string& name, int unnamedFd)
    : name_(name), directory_(DirectoryOf(name)), fd_(unnamedFd) {
  FileSystem& files = FileSystemInUse();
  base_ = name.substr(directory_.size());
  hiddenName_.reserve(base_.size() + 8);
  bool hidden = false;
  if (fd_ < 0) {
    openError_ = files.OpenUnnamed(directory_.c_str(), O_WRONLY, kOutputMode, fd_);
    // Where the system cannot make a file without a name, a hidden name it is.
    hidden = openError_.error == EOPNOTSUPP;
    if (hidden) openError_ = IoError{};
  }
  if (!openError_) {
    try {
      openError_ = DirectoryHandle::Of(directory_, at_);
    } catch (...) {
      // No destructor runs for an object not made: its file goes here.
      if (fd_ >= 0) files.Close(fd_);
      throw;
    }
  }
  if (!openError_ && hidden) openError_ = CreateHidden();
  if (openError_ && fd_ >= 0) {
    files.Close(fd_);
    fd_ = -1;
  }
}

ReplacingFile::~ReplacingFile() {
  FileSystem& files = FileSystemInUse();
  if (fd_ >= 0) files.Close(fd_);
  if (replacedFd_ >= 0) files.Close(replacedFd_);
  if (!hiddenName_.empty()) files.UnlinkAt(at_->Fd(), hiddenName_.c_str());
}

std::string_view ReplacingFile::DirectoryOf(std::string_view name) {
  std::string_view::size_type slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

int ReplacingFile::OpenAhead(const std::string& directory) {
  int fd = -1;
  FileSystemInUse().OpenUnnamed(directory.c_str(), O_WRONLY, kOutputMode, fd);
  return fd;
}

template <typename Make>
IoError ReplacingFile::WithHiddenName(Make make) {
  // The hidden name is 8 longer than NAME: shortened, it fits wherever NAME does.
  std::string_view base = std::string_view(base_).substr(0, kNameMax - 8);
  IoError error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Made in the room reserved for it: this may run on the output
    // committer's thread, which allocates nothing.
    hiddenName_.assign(1, '.').append(base).append(1, '.');
    AppendUniqueSuffix(hiddenName_);
    held_.Hold(at_->Fd(), hiddenName_.c_str());
    error = make(hiddenName_.c_str());
    if (!error) return error;
    if (error.error != EEXIST) break;
  }
  held_.Forget();
  hiddenName_.clear();
  return error;
}

IoError ReplacingFile::CreateHidden() {
  NamingSection section;
  return WithHiddenName([this](const char* name) {
    return FileSystemInUse().OpenAt(at_->Fd(), name, O_WRONLY | O_CREAT | O_EXCL, kOutputMode, fd_);
  });
}

void ReplacingFile::StartWriteback() {
  if (fd_ >= 0) FileSystemInUse().StartWriteback(fd_);
}

IoError ReplacingFile::LearnOwnProtection() {
  IoError error = FileSystemInUse().Stat(fd_, own_);
  ownKnown_ = !error;
  return error;
}

IoError ReplacingFile::TakeOldProtection() {
  FileSystem& files = FileSystemInUse();
  struct stat old;
  IoError error = files.StatAndHold(at_->Fd(), base_.c_str(), old, replacedFd_);
  if (error.error == ENOENT) return IoError{};
  if (error || !S_ISREG(old.st_mode)) return error;
  // Kept from being written by its owner: not to be replaced, even by root,
  // whom the permission bits would not stop.
  if ((old.st_mode & S_IWUSR) == 0) return IoError{IoCall::kChmod, EACCES};
  // Most often the old file is one made as this one was: nothing to change.
  if (!ownKnown_) {
    if (IoError ownError = LearnOwnProtection()) return ownError;
  }
  if ((own_.st_mode & 07777) == (old.st_mode & 07777) && own_.st_gid == old.st_gid) {
    return IoError{};
  }
  return files.TakeProtection(fd_, old.st_mode, old.st_gid);
}

IoError ReplacingFile::NameUnnamed() {
  FileSystem& files = FileSystemInUse();
  if (!nameTaken_) {
    IoError error = files.LinkUnnamed(fd_, at_->Fd(), base_.c_str());
    if (error.error != EEXIST) return error;
  }
  // A link cannot replace a file: link under a hidden name, then rename.
  if (IoError error = TakeOldProtection()) return error;
  NamingSection section;
  return WithHiddenName([&](const char* name) { return files.LinkUnnamed(fd_, at_->Fd(), name); });
}

IoError ReplacingFile::Commit(bool sync) {
  if (openError_) return openError_;
  FileSystem& files = FileSystemInUse();
  IoError error;
  if (sync) error = files.SyncData(fd_);
  if (!error) error = hiddenName_.empty() ? NameUnnamed() : TakeOldProtection();
  IoError closed = files.Close(fd_);
  fd_ = -1;
  if (!error) error = closed;
  if (!error && !hiddenName_.empty()) {
    // A signal's cleanup removes the hidden name before the rename or
    // finds it gone, never while the rename may fail for want of it.
    NamingSection section;
    error = files.Rename(at_->Fd(), hiddenName_.c_str(), base_.c_str());
    if (!error) {
      held_.Forget();
      hiddenName_.clear();
    }
  }
  return error;
}
