// SPDX-License-Identifier: MIT
// InputFile: a file opened for reading. A directory does not open (EISDIR).
// A regular file is watched: CheckUnchanged() tells whether its size and
// times are still those it had when opened, so that a file rewritten while
// it was read is not taken for either version. A file replaced by another
// under its name is not changed: the open one stays as it was. Pipes and
// other files are not watched.
#ifndef IIWGSTRIP_IO_INPUT_FILE_H_
#define IIWGSTRIP_IO_INPUT_FILE_H_

#include <sys/stat.h>

#include <string_view>

#include "io/io_error.h"

// How a name is taken: as a path, or as one of the input files of a command
// line, where "-" is the standard input (a file named so is "./-") and
// compressed data are read decompressed.
enum class InputName { kPath, kOperand };

// Whether input file `name` of a command line is the standard input.
inline bool IsStandardInput(std::string_view name) {
  return name == "-";
}

class InputFile {
 public:
  // The standard input is read from where it stands, and left open.
  explicit InputFile(const char* name, InputName kind = InputName::kPath);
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
  bool owned_ = true;  // closed with this
  IoError openError_;
  struct stat opened_ = {};
};

#endif  // IIWGSTRIP_IO_INPUT_FILE_H_
