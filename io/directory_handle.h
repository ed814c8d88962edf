// SPDX-License-Identifier: MIT
// DirectoryHandle: a directory held open so that the files in it are named
// relative to it (the calls of FileSystem that take a `directory`): only a
// name's own length counts then, never its path's. The files of one
// directory share one handle, and its descriptor closes with the last.
#ifndef IIWGSTRIP_IO_DIRECTORY_HANDLE_H_
#define IIWGSTRIP_IO_DIRECTORY_HANDLE_H_

#include <memory>
#include <string>
#include <string_view>

#include "io/io_error.h"

class DirectoryHandle {
 public:
  // The directory `path` (empty: the current one, which needs no
  // descriptor), shared with the files of that directory that live on this
  // thread: a run of files in one directory opens it once.
  static IoError Of(std::string_view path, std::shared_ptr<const DirectoryHandle>& handle);

  DirectoryHandle(std::string_view path, int fd) : path_(path), fd_(fd) {}
  ~DirectoryHandle();
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  // The `directory` for the calls of FileSystem: AT_FDCWD for the current one.
  int Fd() const { return fd_; }

 private:
  std::string path_;
  int fd_;
};

#endif  // IIWGSTRIP_IO_DIRECTORY_HANDLE_H_
