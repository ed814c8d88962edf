// SPDX-License-Identifier: MIT
#include "io/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "io/file_system.h"
#include "io/unique_name.h"

namespace {

constexpr std::size_t kNameMax = 255;  // longest name in a directory
// Output files are made with the permissions 0666 less the umask, their
// directories with 0777 less the umask.
constexpr mode_t kOutputMode = 0666;
constexpr mode_t kDirectoryMode = 0777;

}  // namespace

ReplacingFile::ReplacingFile(const std::string& name, int unnamedFd, std::size_t rootLength)
    : name_(name),
      directory_(DirectoryOf(name)),
      rootLength_(std::min(rootLength, directory_.size())),
      fd_(unnamedFd) {
  base_ = name.substr(directory_.size());
  hiddenName_.reserve(name.size() + 8);
  if (fd_ >= 0) {
    openError_ = HoldDirectory(directory_);
    return;
  }
  openError_ = CreateIn(directory_);
  // Its directory is still to be made: the file waits in the one it will be
  // made in, whose file system it shares.
  if (openError_.error == ENOENT && rootLength_ < directory_.size()) {
    openError_ = CreateIn(std::string_view(directory_).substr(0, rootLength_));
    directoriesToMake_ = !openError_;
  }
}

IoError ReplacingFile::HoldDirectory(std::string_view directory) {
  FileSystem& files = FileSystemInUse();
  IoError error;
  try {
    error = DirectoryHandle::Of(directory, at_);
  } catch (...) {
    // No destructor runs for an object not made: its file goes here.
    if (fd_ >= 0) files.Close(fd_);
    throw;
  }
  if (error && fd_ >= 0) {
    files.Close(fd_);
    fd_ = -1;
  }
  return error;
}

IoError ReplacingFile::CreateIn(std::string_view directory) {
  IoError error =
      FileSystemInUse().OpenUnnamed(std::string(directory).c_str(), O_WRONLY, kOutputMode, fd_);
  // Where the system cannot make a file without a name, a hidden name it is.
  bool hidden = error.error == EOPNOTSUPP;
  if (error && !hidden) return error;
  error = HoldDirectory(directory);
  if (!error && hidden) error = CreateHidden();
  return error;
}

IoError ReplacingFile::MakeDirectories(bool sync) {
  FileSystem& files = FileSystemInUse();
  for (std::size_t slash = name_.find('/', rootLength_); slash < directory_.size();
       slash = name_.find('/', slash + 1)) {
    std::string directory = name_.substr(0, slash);
    IoError error = files.MakeDirectory(directory.c_str(), kDirectoryMode);
    if (error.error == EEXIST) continue;
    if (!error && sync) error = files.SyncDirectory(std::string(DirectoryOf(directory)).c_str());
    if (error) return error;
  }
  // The file waited in the directory they are made in: it moves to its own.
  std::shared_ptr<const DirectoryHandle> waitedIn = std::move(at_);
  if (IoError error = DirectoryHandle::Of(directory_, at_)) {
    at_ = std::move(waitedIn);
    return error;
  }
  if (!hiddenName_.empty()) {
    NamingSection section;
    std::string from = directory_.substr(0, rootLength_) + hiddenName_;
    std::string to = directory_ + hiddenName_;
    if (IoError error = files.Rename(AT_FDCWD, from.c_str(), to.c_str())) {
      at_ = std::move(waitedIn);
      return error;
    }
    held_.Hold(at_->Fd(), hiddenName_.c_str());
  }
  directoriesToMake_ = false;
  return IoError{};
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

IoError ReplacingFile::HoldOld(struct stat& old) {
  old = {};
  // No file is under a name whose directories are still to be made.
  if (directoriesToMake_) return IoError{};
  IoError error = FileSystemInUse().StatAndHold(at_->Fd(), base_.c_str(), old, replacedFd_);
  if (error.error == ENOENT) return IoError{};
  if (error) return error;
  // No file is renamed over a directory.
  if (S_ISDIR(old.st_mode)) return IoError{IoCall::kRename, EISDIR};
  // Kept from being written by its owner: not to be replaced, even by root,
  // whom the permission bits would not stop.
  if (S_ISREG(old.st_mode) && (old.st_mode & S_IWUSR) == 0) return IoError{IoCall::kChmod, EACCES};
  return IoError{};
}

IoError ReplacingFile::CheckName() {
  struct stat old;
  return HoldOld(old);
}

IoError ReplacingFile::TakeOldProtection() {
  FileSystem& files = FileSystemInUse();
  struct stat old;
  if (IoError error = HoldOld(old)) return error;
  if (!S_ISREG(old.st_mode)) return IoError{};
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
  // It waits elsewhere: where its directory should be, there is none.
  if (directoriesToMake_)
    return IoError{hiddenName_.empty() ? IoCall::kLink : IoCall::kRename, ENOENT};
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
