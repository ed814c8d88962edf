// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "io/file_system.h"

namespace {

IoError Failed(IoCall call) {
  return IoError{call, errno};
}

IoError Checked(IoCall call, int result) {
  return result == 0 ? IoError{} : Failed(call);
}

class PortableFiles : public FileSystem {
 public:
  IoError Open(const char* name, int flags, mode_t mode, int& fd) override {
    return OpenAt(AT_FDCWD, name, flags, mode, fd);
  }
  IoError OpenAt(int directory, const char* name, int flags, mode_t mode, int& fd) override {
    do {
      fd = openat(directory, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd >= 0 ? IoError{} : Failed(IoCall::kOpen);
  }
  IoError OpenDirectory(const char* name, int& fd) override {
    // Only searched, never read: a directory its user may not list serves.
#if defined(O_PATH)
    constexpr int kSearch = O_PATH;
#elif defined(O_SEARCH)
    constexpr int kSearch = O_SEARCH;
#else
    constexpr int kSearch = O_RDONLY;
#endif
    return Open(name, kSearch | O_DIRECTORY, 0, fd);
  }
  IoError OpenUnnamed(const char*, int, mode_t, int& fd) override {
    fd = -1;
    return IoError{IoCall::kOpen, EOPNOTSUPP};
  }
  IoError LinkUnnamed(int, int, const char*) override {
    return IoError{IoCall::kLink, EOPNOTSUPP};
  }
  IoError Read(int fd, char* data, std::size_t size, std::size_t& got) override {
    ssize_t n;
    do {
      n = read(fd, data, size);
    } while (n < 0 && errno == EINTR);
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n >= 0 ? IoError{} : Failed(IoCall::kRead);
  }
  IoError ReadAt(int fd, off_t offset, char* data, std::size_t size, std::size_t& got) override {
    ssize_t n;
    do {
      n = pread(fd, data, size, offset);
    } while (n < 0 && errno == EINTR);
    got = n > 0 ? static_cast<std::size_t>(n) : 0;
    return n >= 0 ? IoError{} : Failed(IoCall::kReadAt);
  }
  IoError Write(int fd, const char* data, std::size_t size) override {
    while (size > 0) {
      ssize_t n = write(fd, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Failed(IoCall::kWrite);
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return IoError{};
  }
  IoError Seek(int fd, off_t offset) override {
    return lseek(fd, offset, SEEK_SET) == offset ? IoError{} : Failed(IoCall::kSeek);
  }
  IoError Stat(int fd, struct stat& info) override {
    return Checked(IoCall::kStat, fstat(fd, &info));
  }
  IoError StatName(const char* name, struct stat& info) override {
    return Checked(IoCall::kStat, lstat(name, &info));
  }
  IoError StatFollowing(const char* name, struct stat& info) override {
    return Checked(IoCall::kStat, stat(name, &info));
  }
  IoError StatAndHold(int directory, const char* name, struct stat& info, int& held) override {
    held = -1;
    return Checked(IoCall::kStat, fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW));
  }
  IoError TakeProtection(int fd, mode_t mode, gid_t group) override {
    if (fchmod(fd, mode & 07777) != 0) return Failed(IoCall::kChmod);
    // Only a member of the group, or root, may give it; others keep theirs.
    if (fchown(fd, static_cast<uid_t>(-1), group) != 0 && errno != EPERM) {
      return Failed(IoCall::kChmod);
    }
    return IoError{};
  }
  IoError Rename(int directory, const char* from, const char* to) override {
    return Checked(IoCall::kRename, renameat(directory, from, directory, to));
  }
  IoError Unlink(const char* name) override {
    return UnlinkAt(AT_FDCWD, name);
  }
  IoError UnlinkAt(int directory, const char* name) override {
    return Checked(IoCall::kUnlink, unlinkat(directory, name, 0));
  }
  IoError SyncData(int fd) override {
    return Checked(IoCall::kSync, fdatasync(fd));
  }
  IoError MakeDirectory(const char* name, mode_t mode) override {
    return Checked(IoCall::kMkdir, mkdir(name, mode));
  }
  void StartWriteback(int /*fd*/) override {}
  IoError SyncDirectory(const char* directory) override {
    int fd = -1;
    IoError error = Open(*directory != '\0' ? directory : ".", O_RDONLY | O_DIRECTORY, 0, fd);
    if (error) return error;
    error = Checked(IoCall::kSync, fsync(fd));
    IoError closed = Close(fd);
    return error ? error : closed;
  }
  IoError Close(int fd) override {
    // After an interrupted close(2) the descriptor is gone on Linux, so it
    // is not tried again.
    return close(fd) == 0 || errno == EINTR ? IoError{} : Failed(IoCall::kClose);
  }
};

#ifdef O_TMPFILE
class LinuxFiles : public PortableFiles {
 public:
  void StartWriteback(int fd) override { sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
  IoError StatAndHold(int directory, const char* name, struct stat& info, int& held) override {
    // O_PATH opens what is there, a FIFO or a symbolic link too, without
    // waiting or following.
    held = openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) return Failed(IoCall::kStat);
    IoError error = Stat(held, info);
    if (error) {
      close(held);
      held = -1;
    }
    return error;
  }
  IoError OpenUnnamed(const char* directory, int flags, mode_t mode, int& fd) override {
    do {
      fd = open(*directory != '\0' ? directory : ".", O_TMPFILE | flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return IoError{};
    // File systems without unnamed files answer one of these.
    if (errno == EISDIR || errno == EOPNOTSUPP) errno = EOPNOTSUPP;
    return Failed(IoCall::kOpen);
  }
  IoError LinkUnnamed(int fd, int directory, const char* name) override {
    // Straight from the descriptor where the kernel lets its opener do so
    // (since 6.10), which spares a walk through /proc; else through /proc.
    if (emptyPathLinks_.load(std::memory_order_relaxed)) {
      if (linkat(fd, "", directory, name, AT_EMPTY_PATH) == 0) return IoError{};
      if (errno != ENOENT && errno != EPERM) return Failed(IoCall::kLink);
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    IoError error =
        Checked(IoCall::kLink, linkat(AT_FDCWD, path, directory, name, AT_SYMLINK_FOLLOW));
    // Refused from the descriptor, done through /proc: the kernel's rule.
    if (!error) emptyPathLinks_.store(false, std::memory_order_relaxed);
    return error;
  }

 private:
  std::atomic<bool> emptyPathLinks_{true};
};
#endif

FileSystem* inUse = nullptr;

}  // namespace

// The file systems are never destroyed: the destructors of other static
// objects (the pool of temporary files) still close files through them.
FileSystem& PortableFileSystem() {
  static PortableFiles* files = new PortableFiles;
  return *files;
}

FileSystem& SystemFileSystem() {
#ifdef O_TMPFILE
  // Without /proc an unnamed file could not be named.
  static const bool named = access("/proc/self/fd", X_OK) == 0;
  static LinuxFiles* files = new LinuxFiles;
  if (named) return *files;
#endif
  return PortableFileSystem();
}

FileSystem& FileSystemInUse() {
  if (inUse != nullptr) return *inUse;
#ifdef IIWGSTRIP_PORTABLE_IO
  return PortableFileSystem();
#else
  return SystemFileSystem();
#endif
}

FileSystem* UseFileSystem(FileSystem* files) {
  FileSystem* old = inUse;
  inUse = files;
  return old;
}
