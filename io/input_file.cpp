// SPDX-License-Identifier: MIT
#include "io/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "io/file_system.h"
#include "io/standard_streams.h"

namespace {

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

InputFile::InputFile(const char* name, InputName kind) {
  FileSystem& files = FileSystemInUse();
  if (kind == InputName::kOperand && IsStandardInput(name)) {
    fd_ = StandardInputClosed() ? -1 : STDIN_FILENO;
    owned_ = false;
    if (StandardInputClosed()) openError_ = IoError{IoCall::kOpen, EBADF};
  } else {
    openError_ = files.Open(name, O_RDONLY, 0, fd_);
  }
  if (!openError_) openError_ = files.Stat(fd_, opened_);
  if (!openError_ && S_ISDIR(opened_.st_mode)) openError_ = IoError{IoCall::kOpen, EISDIR};
  if (openError_ && fd_ >= 0) {
    if (owned_) files.Close(fd_);
    fd_ = -1;
  }
}

InputFile::~InputFile() {
  if (fd_ >= 0 && owned_) FileSystemInUse().Close(fd_);
}

IoError InputFile::CheckUnchanged() const {
  if (fd_ < 0 || !S_ISREG(opened_.st_mode)) return IoError{};
  struct stat now;
  IoError error = FileSystemInUse().Stat(fd_, now);
  if (error) return error;
  // Unlinking a file, as replacing it under its name does, changes its
  // status time but not the file: that time counts only while the file
  // keeps its links.
  bool changed = now.st_size != opened_.st_size || !SameTime(now.st_mtim, opened_.st_mtim) ||
                 (now.st_nlink == opened_.st_nlink && !SameTime(now.st_ctim, opened_.st_ctim));
  return changed ? IoError{IoCall::kStat, IoError::kChangedWhileRead} : IoError{};
}
