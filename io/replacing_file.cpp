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
  if (fd_ >= 0) return;
  openError_ = CreateIn(directory_);
  // Its directory is still to be made: the file waits in the one it will be
  // made in, whose file system it shares.
  if (openError_.error == ENOENT && rootLength_ < directory_.size()) {
    openError_ = CreateIn(directory_.substr(0, rootLength_));
    directoriesToMake_ = !openError_;
  }
}

IoError ReplacingFile::CreateIn(const std::string& directory) {
  IoError error = FileSystemInUse().OpenUnnamed(directory.c_str(), O_WRONLY, kOutputMode, fd_);
  // Where the system cannot make a file without a name, a hidden name it is.
  if (error.error == EOPNOTSUPP) error = CreateHidden(directory);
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
  directoriesToMake_ = false;
  return IoError{};
}

ReplacingFile::~ReplacingFile() {
  FileSystem& files = FileSystemInUse();
  if (fd_ >= 0) files.Close(fd_);
  if (replacedFd_ >= 0) files.Close(replacedFd_);
  if (!hiddenName_.empty()) files.Unlink(hiddenName_.c_str());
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
IoError ReplacingFile::WithHiddenName(const std::string& directory, Make make) {
  // The hidden name is 8 longer than NAME: shortened, it fits wherever NAME does.
  std::string_view base = std::string_view(base_).substr(0, kNameMax - 8);
  IoError error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Made in the room reserved for it: this may run on the output
    // committer's thread, which allocates nothing.
    hiddenName_.assign(directory).append(1, '.').append(base).append(1, '.');
    AppendUniqueSuffix(hiddenName_);
    held_.Hold(hiddenName_.c_str());
    error = make(hiddenName_.c_str());
    if (!error) return error;
    if (error.error != EEXIST) break;
  }
  held_.Forget();
  hiddenName_.clear();
  return error;
}

IoError ReplacingFile::CreateHidden(const std::string& directory) {
  NamingSection section;
  return WithHiddenName(directory, [this](const char* name) {
    return FileSystemInUse().Open(name, O_WRONLY | O_CREAT | O_EXCL, kOutputMode, fd_);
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
  IoError error = FileSystemInUse().StatAndHold(name_.c_str(), old, replacedFd_);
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
    IoError error = files.LinkUnnamed(fd_, name_.c_str());
    if (error.error != EEXIST) return error;
  }
  // A link cannot replace a file: link under a hidden name, then rename.
  if (IoError error = TakeOldProtection()) return error;
  NamingSection section;
  return WithHiddenName(directory_, [&](const char* name) { return files.LinkUnnamed(fd_, name); });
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
    error = files.Rename(hiddenName_.c_str(), name_.c_str());
    if (!error) {
      held_.Forget();
      hiddenName_.clear();
    }
  }
  return error;
}
