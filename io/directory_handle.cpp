// SPDX-License-Identifier: MIT
#include "io/directory_handle.h"

#include <fcntl.h>

#include "io/file_system.h"

namespace {

// Only while a file of it lives: a directory that is replaced between two
// runs of files is opened anew.
thread_local std::weak_ptr<const DirectoryHandle> lastOfThisThread;

}  // namespace

IoError DirectoryHandle::Of(std::string_view path, std::shared_ptr<const DirectoryHandle>& handle) {
  handle = lastOfThisThread.lock();
  if (handle != nullptr && handle->path_ == path) return IoError{};
  int fd = AT_FDCWD;
  if (!path.empty()) {
    if (IoError error = FileSystemInUse().OpenDirectory(std::string(path).c_str(), fd)) {
      handle.reset();
      return error;
    }
  }
  try {
    handle = std::make_shared<const DirectoryHandle>(path, fd);
  } catch (...) {
    if (fd != AT_FDCWD) FileSystemInUse().Close(fd);
    throw;
  }
  lastOfThisThread = handle;
  return IoError{};
}

DirectoryHandle::~DirectoryHandle() {
  if (fd_ != AT_FDCWD) FileSystemInUse().Close(fd_);
}
