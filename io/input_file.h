// InputFile: a file opened for reading. A directory does not open (EISDIR).
// A regular file is watched: CheckUnchanged() tells whether its size and
// times are still those it had when opened, so that a file rewritten while
// it was read is not taken for either version. A file replaced by another
// under its name is not changed: the open one stays as it was. Pipes and
// other files are not watched.
#ifndef IIWGSTRIP_IO_INPUT_FILE_H_
#define IIWGSTRIP_IO_INPUT_FILE_H_

#include <sys/stat.h>

#include "io/io_error.h"

class InputFile {
 public:
  explicit InputFile(const char* name);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // The descriptor, -1 when the file did not open.
  int Fd() const { return fd_; }
  const IoError& OpenError() const { return openError_; }
  // The status the file had when opened: its device and inode say which
  // file was read.
  const struct stat& Opened() const { return opened_; }
  // At the end of the input: IoError::kChangedWhileRead when the file
  // changed since it was opened.
  IoError CheckUnchanged() const;

 private:
  int fd_ = -1;
  IoError openError_;
  struct stat opened_ = {};
};

#endif  // IIWGSTRIP_IO_INPUT_FILE_H_
